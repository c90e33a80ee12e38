/**
 * Reading a reply's text. Most replies are small and are parsed at once. A long list ({"ok":[…]}
 * with every invoice of a year runs past a hundred million characters) would hold the page for
 * over a second in one JSON.parse, so it is parsed a slice of rows at a time, giving the page back
 * between slices to draw and to answer keys.
 */

/** About what one slice holds; parsing this much takes a few tens of milliseconds. */
export const SLICE_CHARS = 4 * 1024 * 1024;

const LIST_HEAD = '{"ok":[';
const LIST_TAIL = "]}";

/** Lets the page draw and handle input before the next slice. */
function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * The text that begins every row but the first: `},{"<first key>":`. JSON text never holds `{"`
 * inside a string (a quote there is always escaped), so it marks the end of one object and the
 * start of the next. A nested list of objects that begin with the same key matches too; a slice cut
 * there does not parse, and is then grown to the next match.
 */
function rowBoundary(text: string, start: number, end: number): string | undefined {
  if (!text.startsWith('{"', start)) {
    return undefined;
  }
  const keyEnd = text.indexOf('"', start + 2);
  if (keyEnd === -1 || keyEnd >= end || text.slice(start + 2, keyEnd).includes("\\")) {
    return undefined;
  }
  return `},${text.slice(start, keyEnd + 1)}:`;
}

/** The rows between `start` and `end` (the inside of the list's brackets), slice by slice. */
async function parseRows(text: string, start: number, end: number, sliceChars: number): Promise<unknown[]> {
  const boundary = rowBoundary(text, start, end);
  if (boundary === undefined) {
    return JSON.parse(`[${text.slice(start, end)}]`) as unknown[];
  }
  const find = (from: number) => {
    const at = text.indexOf(boundary, from);
    return at === -1 || at >= end ? end : at;
  };
  const slices: unknown[][] = [];
  let from = start;
  while (from < end) {
    let cut = from + sliceChars >= end ? end : find(from + sliceChars);
    for (;;) {
      // The cut keeps the closing brace of the last row; the comma after it is skipped.
      const stop = cut === end ? end : cut + 1;
      try {
        slices.push(JSON.parse(`[${text.slice(from, stop)}]`) as unknown[]);
        from = stop + 1;
        break;
      } catch (error) {
        if (cut === end) {
          throw error;
        }
        cut = find(cut + 1);
      }
    }
    if (from < end) {
      await yieldToPage();
    }
  }
  return ([] as unknown[]).concat(...slices);
}

/**
 * The JSON value of a reply's text, exactly as JSON.parse gives it. A list reply longer than
 * `sliceChars` is parsed in slices with the page given back between them; anything else in one go.
 * Throws as JSON.parse does when the text is not JSON.
 */
export async function parseReplyText(text: string, sliceChars: number = SLICE_CHARS): Promise<unknown> {
  if (text.length > sliceChars && text.startsWith(LIST_HEAD) && text.endsWith(LIST_TAIL)) {
    try {
      return { ok: await parseRows(text, LIST_HEAD.length, text.length - LIST_TAIL.length, sliceChars) };
    } catch {
      // Not one list after all (or not JSON): the whole text decides, as JSON.parse would.
    }
  }
  return JSON.parse(text) as unknown;
}
