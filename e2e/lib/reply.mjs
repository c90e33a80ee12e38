// Source text for scripts run in the page: `whole(message)` sends one bridge message and answers
// the reply's text as the core wrote it. A long reply is held by the shell and fetched a piece at a
// time; it is put back together here as the page's bridge does (a list's pieces are lists of
// rows). The page forbids evaluating text, so callers write this into their own script.
export const WHOLE_REPLY_SOURCE = `
  const ask = (message) => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(message));
  const whole = async (message) => {
    const first = await ask(message);
    if (!first.startsWith('{"pieces":')) return first;
    const { id, count, rows } = JSON.parse(first).pieces;
    const pieces = [];
    for (let index = 0; index < count; index += 1) pieces.push(await ask({ kind: "piece", name: "reply", args: { id, index } }));
    return rows ? '{"ok":[' + pieces.map((piece) => piece.slice(1, -1)).filter((rows) => rows !== "").join(",") + "]}" : pieces.join("");
  };`;
