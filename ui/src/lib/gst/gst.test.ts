import { describe, expect, it } from "vitest";
import { checkBankAccount, checkEmail, checkHsn, checkIfsc, checkPhone, checkPin, checkUpi } from "./fieldChecks";
import { checkGstin, gstinCheckCharacter, gstinStateCode } from "./gstin";
import { checkGstinState } from "./identity";
import { GST_STATES, GST_STATES_BY_NAME, normaliseStateName, resolveStateCode, stateName } from "./states";
import { tidy } from "./tidy";

describe("the state table", () => {
  it("holds the core's 38 codes in its order, and lists them by name for drop-downs", () => {
    expect(GST_STATES).toHaveLength(38);
    expect(GST_STATES.map((state) => state.code).slice(22, 27)).toEqual(["23", "24", "26", "27", "29"]);
    expect(GST_STATES.at(-1)).toEqual({ code: "97", name: "Other Territory" });
    const names = GST_STATES_BY_NAME.map((state) => state.name);
    expect(names[0]).toBe("Andaman and Nicobar Islands");
    expect(names.at(-1)).toBe("West Bengal");
    expect([...names].sort((a, b) => a.localeCompare(b, "en"))).toEqual(names);
  });

  it.each([
    ["21", "Odisha"],
    ["96", "Outside India (export)"],
    ["25", null],
    ["7", null],
    [null, null],
  ])("names code %j as %j", (code, name) => {
    expect(stateName(code)).toBe(name);
  });

  it.each([
    ["Jammu & Kashmir", "jammukashmir"],
    ["jammu and kashmir", "jammukashmir"],
    ["Andaman and Nicobar Islands", "andamannicobarislands"],
    ["  Tamil-Nadu ", "tamilnadu"],
  ])("normalises %j to %j", (name, normalised) => {
    expect(normaliseStateName(name)).toBe(normalised);
  });

  it.each([
    ["7", "Anything", "07"],
    [" 7 ", null, "07"],
    ["28", "Andhra Pradesh", "37"],
    ["25", null, "26"],
    ["27", "Karnataka", "27"],
    [null, "Orissa", "21"],
    ["", "Odisha", "21"],
    [null, "Jammu & Kashmir", "01"],
    [null, "NCT of Delhi", "07"],
    [null, "Damn and Diu", ""],
    [null, "Daman & Diu", "26"],
    [null, "tg", "36"],
    ["99", "Kerala", "32"],
    ["0", null, ""],
    [null, "Pondy", ""],
    [null, null, ""],
  ])("resolves the stored code %j with the name %j to %j", (code, name, resolved) => {
    expect(resolveStateCode(code, name)).toBe(resolved);
  });
});

describe("checkGstin", () => {
  it("computes the check character the core computes", () => {
    expect(gstinCheckCharacter("07AAAAA1234A1Z")).toBe("Q");
    expect(gstinCheckCharacter("27AAPFU0939F1Z")).toBe("V");
  });

  it.each([
    ["", null],
    ["33ABCDE1234F1Z7", null],
    ["33abcde 1234f1z7", null],
    ["97AAACR5055K1Z0", null],
    ["33ABCDE1234F1Z", "GSTIN is 15 characters (14 entered)"],
    ["33ABCDE1234F1Z77", "GSTIN is 15 characters (16 entered)"],
    ["3XABCDE1234F1Z7", "GSTIN starts with 2 digits, then letters and digits only"],
    ["33ABCDE1234F1Z-", "GSTIN starts with 2 digits, then letters and digits only"],
    ["96AAACR5055K1Z0", "96 is not a GST state code"],
    ["25AAACR5055K1Z0", "25 is not a GST state code"],
    ["00AAACR5055K1Z0", "00 is not a GST state code"],
    ["33ABCDE1234F1Z8", "This GSTIN has a typo — the last character does not match"],
  ])("answers %j with %j", (typed, message) => {
    expect(checkGstin(typed)).toBe(message);
  });

  it.each([
    ["27aapfu0939f1zv", "27"],
    [" 21AAACO1234B1ZG ", "21"],
    ["27AAPFU0939F1ZX", null],
    ["27AAPFU0939F1Z", null],
    ["", null],
  ])("takes the state of %j as %j", (typed, code) => {
    expect(gstinStateCode(typed)).toBe(code);
  });
});

describe("checkGstinState", () => {
  it.each([
    [{ gstin: "27AAPFU0939F1ZV", state_code: "24", state: "Gujarat" }, {}, "The GSTIN is registered in Maharashtra (27)"],
    [{ gstin: "27AAPFU0939F1ZV", state_code: "27", state: "Maharashtra" }, {}, null],
    [{ gstin: "27AAPFU0939F1ZV", state_code: "", state: "" }, {}, null],
    [{ gstin: "27AAPFU0939F1ZX", state_code: "24", state: "Gujarat" }, {}, null],
    [{ gstin: "", state_code: "", state: "Pondy" }, { stateRequired: true }, "Select your state"],
    [{ gstin: "", state_code: "", state: "" }, {}, null],
  ])("puts on the state field of %j (%j): %j", (values, options, message) => {
    expect(checkGstinState(values, options)).toBe(message);
  });
});

describe("field checks", () => {
  const PHONE = "Phone can only contain digits, spaces, + and -";
  const STD = "Enter a 10-digit mobile, or a landline with its STD code";
  it.each([
    [checkPhone, "", null],
    [checkPhone, "98765 43210", null],
    [checkPhone, "+91 98765-43210", null],
    [checkPhone, "(0522) 2345678", null],
    [checkPhone, "9876543210 / 0522-2345678", null],
    [checkPhone, "9876543210, 9123456780", null],
    [checkPhone, "987654321", STD],
    [checkPhone, "9876543210 / 12345", STD],
    [checkPhone, "+91 98765 43210 11", STD],
    [checkPhone, "/ ,", STD],
    [checkPhone, "98765 ext 12", PHONE],
    [checkEmail, " shop@example.in ", null],
    [checkEmail, "a@b.co.in", null],
    [checkEmail, "a@b.c", "Enter a valid email address"],
    [checkEmail, "a b@c.in", "Enter a valid email address"],
    [checkEmail, "@c.in", "Enter a valid email address"],
    [checkPin, "226 001", null],
    [checkPin, "100001", null],
    [checkPin, "026001", "PIN code is 6 digits"],
    [checkPin, "22600", "PIN code is 6 digits"],
    [checkPin, "22600A", "PIN code is 6 digits"],
    [checkHsn, "7318", null],
    [checkHsn, "7318 15", null],
    [checkHsn, "73181500", null],
    [checkHsn, "73181", "HSN / SAC is 4, 6 or 8 digits"],
    [checkHsn, "7318150011", "HSN / SAC is 4, 6 or 8 digits"],
    [checkIfsc, "sbin0001234", null],
    [checkIfsc, "SBIN0ABC123", null],
    [checkIfsc, "SBIN1001234", "IFSC is 11 characters, like SBIN0001234"],
    [checkIfsc, "SBI0001234", "IFSC is 11 characters, like SBIN0001234"],
    [checkBankAccount, "1234 5678 9012", null],
    [checkBankAccount, "12345678", "Account number is 9 to 18 digits"],
    [checkBankAccount, "1234567890123456789", "Account number is 9 to 18 digits"],
    [checkUpi, "sharma.hardware@okhdfc", null],
    [checkUpi, "98765-43210@ybl", null],
    [checkUpi, "a@okhdfc", "Enter a UPI ID like shopname@okhdfc"],
    [checkUpi, "shop@1bank", "Enter a UPI ID like shopname@okhdfc"],
    [checkUpi, "shop@b", "Enter a UPI ID like shopname@okhdfc"],
    [checkUpi, "shop name@okhdfc", "Enter a UPI ID like shopname@okhdfc"],
  ])("%o on %j answers %j", (check, value, message) => {
    expect(check(value)).toBe(message);
  });
});

describe("tidy", () => {
  it.each([
    ["gstin", " 33abcde 1234f1z7\u00a0", "33ABCDE1234F1Z7"],
    ["gstin", " \u0085 ", null],
    ["pincode", "226 001", "226001"],
    ["hsn", " 7318 15 ", "731815"],
    ["ifsc", " sbin0001234 ", "SBIN0001234"],
    ["ifsc", "   ", null],
    ["bankAccount", "1234 5678 9012", "123456789012"],
  ] as const)("%s turns %j into %j", (rule, typed, sent) => {
    expect(tidy[rule](typed)).toBe(sent);
  });
});
