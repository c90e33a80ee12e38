// What the scan-speed bench prints: each run's line and the summary, every figure's spread per
// build and each later build set against each earlier one, run by run.
import { paired, pairedText, spread } from "./stats.mjs";

/**
 * The report's functions for the settings of a bench run: the builds, the editors' words, whether
 * the keys go through the X server, how many codes each step sends, the goal of the burst and the
 * cores under which the rest of the machine counts as quiet (null: not asked).
 */
export function scanReport({ variants, editors, xtest, codes, saveCodes, nextCodes, scans, wholeWithinMs, quietCores }) {
  function burstText(burst) {
    const stood = `nothing moved on the page for its last ${Math.round(burst.stillFor / 1000)} s`;
    let whole;
    if (burst.wholeAt !== null) whole = `whole ${Math.round(burst.wholeAfter)} ms after${xtest ? " the last code was sent" : ""}`;
    else if (burst.enters < codes) whole = `never whole: ${codes - burst.enters} of the ${codes} codes' Returns never reached the page (${burst.lines} lines, ${burst.units} units; ${stood})`;
    else whole = `never whole: every Return heard, but ${burst.lines} lines holding ${burst.units} units for ${codes} codes (${stood})`;
    const cadence = burst.cadence === null ? "" : `, cadence ${Math.round(burst.cadence)} ms`;
    return `${burst.linesAtLast ?? burst.lines} of ${codes} lines at the last code, ${whole}${cadence}`;
  }

  function xtestText(editor, { burst, save, pick }) {
    const within = burst.wholeAfter !== null && burst.wholeAfter <= wholeWithinMs ? "within 1 s" : "NOT within 1 s";
    const sentCadence = burst.sentCadence === null ? "" : ` (${Math.round(burst.sentCadence)} ms as sent)`;
    const late = burst.heardLate === null
      ? ""
      : `; the page heard the last Return ${Math.round(burst.heardLate)} ms after it was sent${burst.wholeAfterHeard === null ? "" : ` and had the bill whole ${Math.round(burst.wholeAfterHeard)} ms after hearing it`}`;
    const suspect = burst.stampSuspect
      ? `; BEWARE: the X server's stamp of the last Return lies ${Math.round(burst.stampAfterRunMs)} ms from the end of the xdotool run, so the times from it are no times of sending`
      : "";
    const sent = `; sent in ${burst.sentS.toFixed(2)} s`;
    const burstPart = `burst: ${burstText(burst)}${sentCadence} (${within})${late}${suspect}${sent}; web process ${burst.cpuPerCode.toFixed(1)} ms CPU a code, its main thread ${burst.mainCpuPerCode.toFixed(1)} (at rest ${Math.round(burst.restCpuPerS)} ms a second); the program itself ${burst.uiCpuPerCode.toFixed(1)} ms CPU a code, its main thread ${burst.uiMainCpuPerCode.toFixed(1)} (at rest ${Math.round(burst.uiRestCpuPerS)} ms a second); the rest of the machine kept ${burst.othersBusy.toFixed(1)} cores busy meanwhile`;
    let savePart;
    if (save.saveAt === null) savePart = "save: Ctrl+S never heard";
    else {
      const shown = save.drawn === null ? `the saved page never shown${save.newAt === null ? "" : ` before ${editors[editor].newKey}`}` : `the saved page drawn ${Math.round(save.drawn)} ms after Ctrl+S was heard`;
      const toast = save.toast === null ? "no saved toast" : `toast ${Math.round(save.toast)} ms after it was heard, ${Math.round(save.toastAfterSent)} ms after it was sent`;
      let stored;
      if (save.vouchers !== 1) stored = `${save.vouchers} vouchers stored`;
      else stored = `${save.lines} of ${saveCodes} lines stored${save.inOrder ? ", every code once, in order" : ", NOT the codes sent in order"}`;
      const toasts = save.toasts.filter((text) => !text.includes(editors.sale.toast) && !text.includes(editors.purchase.toast));
      let next;
      if (save.newAt === null) next = `${editors[editor].newKey} never heard`;
      else if (save.nextLastAt === null) next = `${save.nextEnters} of the next customer's ${nextCodes} Returns heard`;
      else if (save.nextDrawnAt === null) next = `the new bill never whole (it reads ${save.nextBill.join(", ") || "nothing"} at ${save.hash})`;
      else next = `their ${nextCodes} lines on the new bill ${Math.round(save.nextAfterSent)} ms after the last code was sent (${Math.round(save.nextAfterHeard)} ms after it was heard)`;
      const suspect = save.stampSuspect ? "; BEWARE: an X server stamp lies outside the xdotool run, so the times from it are no times of sending" : "";
      savePart = `save: Ctrl+S heard ${Math.round(save.saveHeardLate)} ms after it was sent, with ${save.linesAtSave} of ${saveCodes} lines on the bill, ${shown} (${toast}); ${stored}${toasts.length > 0 ? `; other toasts: ${toasts.join(" | ")}` : ""}; ` +
        `${editors[editor].newKey} and the next customer's codes: ${next}${suspect}; the rest of the machine ${save.othersBusy.toFixed(1)} cores busy`;
    }
    const pickPart = pick.drawn === null
      ? `picker: never drawn (Return heard: ${pick.down !== null})`
      : `picker: drawn in frame ${pick.drawnFrame}, ${pick.drawn.toFixed(1)} ms after Return (in the document after ${pick.held.toFixed(1)} ms)`;
    return `${burstPart}\n    ${savePart}\n    ${pickPart}`;
  }

  // Each figure of the xtest steps: its name, how it is read from a run's results (null: none), its
  // digits, and whether the rest of the machine stayed quiet through its step (under --quiet cores;
  // the picker's step is too short to tell, and counts as quiet).
  const burstQuiet = (r) => r.burst.othersBusy < quietCores;
  const saveQuiet = (r) => r.save.othersBusy < quietCores;
  const xtestFigures = [
    { name: "burst: whole after sent (ms)", of: (r) => r.burst.wholeAfter, digits: 0, quiet: burstQuiet },
    { name: "burst: whole after heard (ms)", of: (r) => r.burst.wholeAfterHeard, digits: 0, quiet: burstQuiet },
    { name: "burst: web CPU a code (ms)", of: (r) => r.burst.cpuPerCode, digits: 1, quiet: burstQuiet },
    { name: "burst: web main thread a code (ms)", of: (r) => r.burst.mainCpuPerCode, digits: 1, quiet: burstQuiet },
    { name: "burst: cadence sent (ms)", of: (r) => r.burst.sentCadence, digits: 0, quiet: burstQuiet },
    { name: "burst: cadence heard (ms)", of: (r) => r.burst.cadence, digits: 0, quiet: burstQuiet },
    { name: "burst: last Return heard late (ms)", of: (r) => r.burst.heardLate, digits: 0, quiet: burstQuiet },
    { name: "burst: web CPU at rest (ms/s)", of: (r) => r.burst.restCpuPerS, digits: 0, quiet: burstQuiet },
    { name: "burst: program CPU a code (ms)", of: (r) => r.burst.uiCpuPerCode, digits: 1, quiet: burstQuiet },
    { name: "burst: program main thread a code (ms)", of: (r) => r.burst.uiMainCpuPerCode, digits: 1, quiet: burstQuiet },
    { name: "burst: program CPU at rest (ms/s)", of: (r) => r.burst.uiRestCpuPerS, digits: 0, quiet: burstQuiet },
    { name: "burst: the rest of the machine (cores)", of: (r) => r.burst.othersBusy, digits: 1, quiet: burstQuiet },
    { name: "save: Ctrl+S → page drawn (ms)", of: (r) => r.save.drawn, digits: 0, quiet: saveQuiet },
    { name: "save: Ctrl+S → toast (ms)", of: (r) => r.save.toast, digits: 0, quiet: saveQuiet },
    { name: "save: Ctrl+S sent → toast (ms)", of: (r) => r.save.toastAfterSent, digits: 0, quiet: saveQuiet },
    { name: `save: next ${nextCodes} codes, last sent → on the bill (ms)`, of: (r) => r.save.nextAfterSent, digits: 0, quiet: saveQuiet },
    { name: `save: next ${nextCodes} codes, last heard → on the bill (ms)`, of: (r) => r.save.nextAfterHeard, digits: 0, quiet: saveQuiet },
    { name: "picker: Return → drawn (ms)", of: (r) => r.pick.drawn, digits: 1, quiet: () => true },
    { name: "picker: frames", of: (r) => r.pick.drawnFrame, digits: 0, quiet: () => true },
  ];

  const xtestWidth = Math.max(...xtestFigures.map((figure) => figure.name.length)) + 1;
  // The figures of the driver's steps set side by side run by run.
  const webdriverFigures = [
    { name: "whole after (ms)", of: (r) => r.burst.wholeAfter },
    { name: "scans (s)", of: (r) => r.scansS },
    { name: "the page's part (s)", of: (r) => r.pageS },
  ];

  /**
   * Each later variant against each earlier one, figure by figure, run by run; with `quietOnly`, a
   * run counts for a figure only where its step was quiet for both.
   */
  function pairsSummary(editor, all, figures, width, { quietOnly = false } = {}) {
    for (let later = 1; later < variants.length; later += 1) {
      for (let earlier = 0; earlier < later; earlier += 1) {
        const [a, b] = [variants[earlier].name, variants[later].name];
        console.log(`  ${editor} ${b} / ${a}, run by run${quietOnly ? `, only the runs whose step was quiet for both (the rest of the machine under ${quietCores} cores)` : ""}:`);
        for (const figure of figures) {
          const valuesOf = (name) => all.get(name).map((results) => (quietOnly && !figure.quiet(results[editor]) ? null : figure.of(results[editor])));
          console.log(`    ${figure.name.padEnd(width)} ${pairedText(paired(valuesOf(a), valuesOf(b)), `${b} higher`)}`);
        }
      }
    }
  }

  function xtestSummary(editor, all) {
    for (const variant of variants) {
      const runs = all.get(variant.name).map((results) => results[editor]);
      console.log(`  ${editor} ${variant.name}:`);
      for (const figure of xtestFigures) {
        const values = runs.map(figure.of);
        const seen = values.filter((value) => value !== null && value !== undefined);
        const missing = values.length - seen.length;
        console.log(`    ${figure.name.padEnd(xtestWidth)} ${seen.length > 0 ? spread(seen, figure.digits) : "never"}${missing > 0 ? `  (none in ${missing} of ${runs.length} runs)` : ""}`);
      }
      const within = runs.filter((r) => r.burst.wholeAfter !== null && r.burst.wholeAfter <= wholeWithinMs).length;
      const savedWhole = runs.filter((r) => r.save.inOrder).length;
      const nextWhole = runs.filter((r) => r.save.nextDrawnAt !== null).length;
      const firstFrame = runs.filter((r) => r.pick.drawnFrame === 1).length;
      console.log(`    burst whole within 1 s in ${within} of ${runs.length} runs; save stored every code in order in ${savedWhole} of ${runs.length}; ` +
        `the next customer's codes whole on the new bill in ${nextWhole} of ${runs.length}; picker drawn in the first frame in ${firstFrame} of ${runs.length}`);
      if (quietCores !== null) {
        console.log(`    the rest of the machine under ${quietCores} cores through the burst in ${runs.filter(burstQuiet).length} of ${runs.length} runs, through the save in ${runs.filter(saveQuiet).length}`);
      }
    }
    pairsSummary(editor, all, xtestFigures, xtestWidth);
    if (quietCores !== null) pairsSummary(editor, all, xtestFigures.filter((figure) => figure.name.startsWith("burst") || figure.name.startsWith("save")), xtestWidth, { quietOnly: true });
  }

  function webdriverSummary(editor, all) {
    for (const variant of variants) {
      const runs = all.get(variant.name).map((results) => results[editor]);
      const whole = runs.map((r) => r.burst.wholeAfter).filter((ms) => ms !== null);
      const never = runs.length - whole.length;
      console.log(`  ${editor} ${variant.name}:`);
      console.log(`    lines at the last code ${spread(runs.map((r) => r.burst.linesAtLast))}`);
      console.log(`    whole after (ms)       ${whole.length > 0 ? spread(whole) : "never"}${never > 0 ? `  (${never} of ${runs.length} runs never whole)` : ""}`);
      console.log(`    ${scans} scans (s)         ${spread(runs.map((r) => r.scansS), 1)}`);
      console.log(`    the page's part (s)    ${spread(runs.map((r) => r.pageS), 1)}`);
    }
    pairsSummary(editor, all, webdriverFigures, 22);
  }

  return { burstText, xtestText, xtestSummary, webdriverSummary };
}
