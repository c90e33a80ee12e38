// Scripts for the page. The page forbids evaluating text, so what they run is written into the
// script itself.

// Runs `setup`, then polls (every few milliseconds, not by animation frame: under Xvfb the first
// frames of a window come seconds apart) until `probe` holds, and answers [ms until the document
// held it, ms until the frame after that was drawn], or [null, null] after `limitMs`.
export function timedScript(setup, probe, limitMs = 120_000) {
  return `const done = arguments[arguments.length - 1];
    const start = performance.now();
    ${setup};
    const probe = () => { ${probe} };
    const tick = () => {
      if (probe()) {
        const ready = performance.now() - start;
        requestAnimationFrame(() => done([ready, performance.now() - start]));
      } else if (performance.now() - start > ${limitMs}) done([null, null]);
      else setTimeout(tick, 4);
    };
    tick();`;
}
