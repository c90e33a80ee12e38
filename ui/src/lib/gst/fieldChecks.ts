import { removeWhiteSpace } from "./tidy";

/**
 * The checks of the identity and contact fields that parties, products and the company share.
 * Each answers null when the value passes, else the sentence shown under the field; an empty
 * value always passes (whether a field is required is the form's business).
 */

type Check = (value: string | null | undefined) => string | null;

const PHONE_CHARACTERS = /^[0-9\p{White_Space}+\-()/,]*$/u;

export const checkPhone: Check = (value) => {
  const phone = (value ?? "").trim();
  if (phone === "") {
    return null;
  }
  if (!PHONE_CHARACTERS.test(phone)) {
    return "Phone can only contain digits, spaces, + and -";
  }
  // Shops write two numbers in one box as "98xxxxxxxx / 0522-xxxxxxx"; each must be whole.
  const numbers = phone
    .split(/[,/]/)
    .map((part) => part.replace(/\D/g, ""))
    .filter((digits) => digits !== "");
  if (numbers.length === 0 || numbers.some((digits) => digits.length < 10 || digits.length > 13)) {
    return "Enter a 10-digit mobile, or a landline with its STD code";
  }
  return null;
};

export const checkEmail: Check = (value) => {
  const email = (value ?? "").trim();
  return email === "" || /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/u.test(email) ? null : "Enter a valid email address";
};

export const checkPin: Check = (value) => {
  const pin = removeWhiteSpace(value);
  return pin === "" || /^[1-9]\d{5}$/.test(pin) ? null : "PIN code is 6 digits";
};

export const checkHsn: Check = (value) => {
  const hsn = removeWhiteSpace(value);
  return hsn === "" || /^(?:\d{4}|\d{6}|\d{8})$/.test(hsn) ? null : "HSN / SAC is 4, 6 or 8 digits";
};

export const checkIfsc: Check = (value) => {
  const ifsc = (value ?? "").trim().toUpperCase();
  return ifsc === "" || /^[A-Z]{4}0[A-Z0-9]{6}$/.test(ifsc) ? null : "IFSC is 11 characters, like SBIN0001234";
};

export const checkBankAccount: Check = (value) => {
  const account = removeWhiteSpace(value);
  return account === "" || /^\d{9,18}$/.test(account) ? null : "Account number is 9 to 18 digits";
};

export const checkUpi: Check = (value) => {
  const upi = (value ?? "").trim();
  return upi === "" || /^[A-Za-z0-9._-]{2,256}@[A-Za-z][A-Za-z0-9.-]{1,63}$/.test(upi) ? null : "Enter a UPI ID like shopname@okhdfc";
};
