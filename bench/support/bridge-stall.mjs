// How long the window's main thread stops answering, measured through the bridge. WebKit's
// WebDriver answers its calls off that thread, so a WebDriver round trip says nothing about it;
// the bridge's messages, though, are taken on the main thread, where synchronous commands run.
// The page sends a cheap command every 20 ms and keeps the longest wait for its answer: that is
// the longest time the window could not answer anything, a click or a key included.

const PING_MS = 20;

const START = `
  const state = { longest: 0, pings: 0, stop: false, idle: false };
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
  ping();`;

/** Starts the pings in the page shown by `driver`. */
export async function startBridgePings(driver) {
  await driver.executeScript(START);
}

/**
 * Stops the pings, waits for the last answer and answers { longest, pings }: the longest wait for
 * a bridge answer in milliseconds and how many answers came.
 */
export async function stopBridgePings(driver, timeoutMs = 60_000) {
  await driver.executeScript("window.__bridgeStall.stop = true");
  await driver.wait(() => driver.executeScript("return window.__bridgeStall.idle"), timeoutMs);
  const { longest, pings } = await driver.executeScript("return window.__bridgeStall");
  return { longest, pings };
}
