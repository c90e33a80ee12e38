// How long the window's main thread stops answering, measured through the bridge. WebKit's
// WebDriver answers its calls off that thread, so a WebDriver round trip says nothing about it;
// the bridge's messages, though, are taken on the main thread.
// Two pings go every 20 ms, and the longest wait for each one's answer is kept:
//   - a request for a piece of a reply that is not held, which the shell refuses at once on its
//     main thread: the longest wait is the longest time the window could not answer anything, a
//     click or a key included;
//   - a cheap synchronous command: it waits besides for the synchronous commands sent before it
//     (a long list among them, which runs off the main thread but keeps their order), so its
//     longest wait is the longest a click that asks the core something would wait.

const PING_MS = 20;

const START = `
  const state = { longest: 0, pings: 0, windowLongest: 0, windowPings: 0, stop: false, idle: false, windowIdle: false };
  window.__bridgeStall = state;
  const ipc = window.webkit.messageHandlers.ipc;
  // Bound now, so that a page or a bench that wraps postMessage later does not see the pings.
  const post = ipc.postMessage.bind(ipc);
  const message = JSON.stringify({ kind: "command", name: "backup_location", args: {} });
  const ping = () => {
    if (state.stop) { state.idle = true; return; }
    const sent = performance.now();
    post(message).then(() => {
      state.longest = Math.max(state.longest, performance.now() - sent);
      state.pings += 1;
      setTimeout(ping, ${PING_MS});
    });
  };
  // Reply 0 is never held: refused at once, from the main thread, whatever the core is doing.
  const windowMessage = JSON.stringify({ kind: "piece", name: "reply", args: { id: 0, index: 0 } });
  const windowPing = () => {
    if (state.stop) { state.windowIdle = true; return; }
    const sent = performance.now();
    const answered = () => {
      state.windowLongest = Math.max(state.windowLongest, performance.now() - sent);
      state.windowPings += 1;
      setTimeout(windowPing, ${PING_MS});
    };
    post(windowMessage).then(answered, answered);
  };
  ping();
  windowPing();`;

/** Starts the pings in the page shown by `driver`. */
export async function startBridgePings(driver) {
  await driver.executeScript(START);
}

/**
 * Stops the pings, waits for the last answers and answers { longest, pings, windowLongest,
 * windowPings }: the longest wait for the command's answer and how many came, and the same for
 * the main thread's own answer (milliseconds).
 */
export async function stopBridgePings(driver, timeoutMs = 60_000) {
  await driver.executeScript("window.__bridgeStall.stop = true");
  await driver.wait(
    () => driver.executeScript("return window.__bridgeStall.idle && window.__bridgeStall.windowIdle"),
    timeoutMs,
  );
  const { longest, pings, windowLongest, windowPings } = await driver.executeScript("return window.__bridgeStall");
  return { longest, pings, windowLongest, windowPings };
}
