import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";

describe("errorText", () => {
  it.each([
    ["nothing", undefined, "Unknown error"],
    ["null", null, "Unknown error"],
    ["an empty text", "", "Unknown error"],
    ["the dispatcher's plain text", "Command nope not found", "Command nope not found"],
    ["a core AppError", { code: "MESSAGE", message: "Unit not found" }, "Unit not found"],
    ["an Error", new Error('IPC unavailable: "greet" can only run inside the desktop app.'), 'IPC unavailable: "greet" can only run inside the desktop app.'],
    ["an object with an empty message", { code: "MESSAGE", message: "" }, "[object Object]"],
    ["an object whose message is not text", { message: 42 }, "[object Object]"],
    ["a number", 404, "404"],
  ])("shows %s as the user's sentence", (_case, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
