/**
 * The rows of a long list, put together from the pieces the shell hands over one at a time.
 *
 * Each piece is a JSON list of rows. A piece whose text does not parse was cut inside a row: from
 * there on the pieces are kept as text and read together at the end.
 *
 * A piece that parsed is let go at once: what the assembler holds is the rows, once, and the text
 * of the pieces only after a cut inside a row.
 */
export class HeldRows {
  private readonly rows: unknown[] = [];
  private texts: string[] | undefined;
  private textChars = 0;

  /** Takes the next piece (a JSON list, as the shell sent it). */
  add(piece: string): void {
    if (this.texts === undefined) {
      let parsed: unknown;
      try {
        parsed = JSON.parse(piece);
      } catch {
        this.texts = [];
      }
      if (this.texts === undefined) {
        if (!Array.isArray(parsed)) {
          throw new Error("A piece of rows was not a list.");
        }
        this.take(parsed);
        return;
      }
    }
    if (piece.length < 2 || !piece.startsWith("[") || !piece.endsWith("]")) {
      throw new Error("A piece of rows was not a list.");
    }
    this.texts.push(piece.slice(1, -1));
    this.textChars += piece.length - 2;
  }

  /** The rows read so far, in order: the list that `finish` completes (not a copy). */
  get sofar(): readonly unknown[] {
    return this.rows;
  }

  /** How many characters of piece text are held: none unless a cut fell inside a row. */
  get heldChars(): number {
    return this.textChars;
  }

  /** Every row. Throws as JSON.parse does when the pieces kept as text do not make a list. */
  finish(): unknown[] {
    if (this.texts !== undefined && this.texts.length > 0) {
      const rest = JSON.parse(`[${this.texts.join(",")}]`) as unknown[];
      this.texts = [];
      this.textChars = 0;
      this.take(rest);
    }
    return this.rows;
  }

  private take(parsed: unknown[]): void {
    for (const row of parsed) {
      this.rows.push(row);
    }
  }
}
