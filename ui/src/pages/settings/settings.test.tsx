import { afterEach, describe, expect, it, vi } from "vitest";
import { configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { companyIssues, companyValues, toCompanyInput, type CompanyProfile } from "./companyRules";
import { MAX_LOGO_BYTES } from "./LogoBlock";
import { SettingsPage } from "./SettingsPage";

// These tests type whole forms; on a machine busy with the other suites that takes longer than the defaults.
configure({ asyncUtilTimeout: 5_000 });
vi.setConfig({ testTimeout: 20_000 });

const STORED: CompanyProfile = {
  name: "Sharma Hardware",
  legal_name: "Sharma Hardware Private Limited",
  gstin: null,
  state_code: null,
  address_line1: "12 Station Road",
  address_line2: null,
  city: "Cuttack",
  state: "Orissa",
  pincode: "753001",
  phone: null,
  email: null,
  logo_path: null,
  invoice_terms: null,
  bank_name: null,
  bank_account: null,
  bank_ifsc: null,
  upi_id: null,
  financial_year_start_month: 4,
  gst_registration: "regular",
  books_locked_until: null,
};

afterEach(() => {
  removeFakeShell();
});

describe("the company profile's rules", () => {
  it("opens a profile saved as Orissa without a code on Odisha (21), with the defaults for what is missing", () => {
    expect(companyValues({ ...STORED, financial_year_start_month: null, gst_registration: null })).toMatchObject({
      state_code: "21",
      state: "Odisha",
      financial_year_start_month: "4",
      gst_registration: "regular",
      gstin: "",
    });
  });

  it.each([
    [{ gst_registration: "regular", gstin: "" }, "gstin", "Enter your GSTIN, or set GST registration to Not registered"],
    [{ gst_registration: "composition", gstin: "  " }, "gstin", "Enter your GSTIN, or set GST registration to Not registered"],
    [{ gst_registration: "unregistered", gstin: "" }, "gstin", undefined],
    [{ gstin: "21AAACO1234B1Z" }, "gstin", "GSTIN is 15 characters (14 entered)"],
    [{ gstin: "27AAPFU0939F1ZV" }, "state_code", "The GSTIN is registered in Maharashtra (27)"],
    [{ state_code: "" }, "state_code", "Select your state"],
    [{ name: "  " }, "name", "Shop name is required"],
    [{ bank_ifsc: "SBIN1234567" }, "bank_ifsc", "IFSC is 11 characters, like SBIN0001234"],
    [{ upi_id: "shop" }, "upi_id", "Enter a UPI ID like shopname@okhdfc"],
    [{ bank_account: "12 34" }, "bank_account", "Account number is 9 to 18 digits"],
    [{ books_locked_until: "2999-03-31" }, "books_locked_until", "Lock date can't be in the future"],
    [{ invoice_terms: "t".repeat(1001) }, "invoice_terms", "Keep it under 1000 characters"],
  ])("checks %j: %s gets %j", (changes, field, message) => {
    const issues: Record<string, string | undefined> = companyIssues({ ...companyValues(STORED), gstin: "21AAACO1234B1ZG", ...changes });
    expect(issues[field]).toBe(message);
  });

  it("sends the stored legal name back unchanged and tidies what it sends", () => {
    const input = toCompanyInput(
      {
        ...companyValues(STORED),
        gstin: "21aaaco 1234b1zg",
        bank_ifsc: " sbin0001234 ",
        bank_account: "1234 5678 9012",
        pincode: "753 001",
        financial_year_start_month: "0",
        books_locked_until: " ",
      },
      STORED,
    );
    expect(input).toEqual({
      name: "Sharma Hardware",
      legal_name: "Sharma Hardware Private Limited",
      gstin: "21AAACO1234B1ZG",
      state_code: "21",
      address_line1: "12 Station Road",
      address_line2: null,
      city: "Cuttack",
      state: "Odisha",
      pincode: "753001",
      phone: null,
      email: null,
      invoice_terms: null,
      bank_name: null,
      bank_account: "123456789012",
      bank_ifsc: "SBIN0001234",
      upi_id: null,
      financial_year_start_month: 4,
      gst_registration: "regular",
      books_locked_until: null,
    });
    expect(Object.keys(input).slice(0, 4)).toEqual(["name", "legal_name", "gstin", "state_code"]);
  });
});

function settingsShell(extra: Record<string, FakeHandler> = {}) {
  let stored: CompanyProfile = STORED;
  let logo: string | null = null;
  return installFakeShell({
    company_get: () => ({ ok: stored }),
    company_update: ({ input }): FakeReply => {
      stored = { ...stored, ...(input as CompanyProfile) };
      return { ok: stored };
    },
    company_logo: () => ({ ok: logo }),
    company_set_logo: (): FakeReply => {
      logo = "data:image/png;base64,iVBORw0KGgo=";
      return { ok: "logo.png" };
    },
    company_clear_logo: (): FakeReply => {
      logo = null;
      return { ok: null };
    },
    ...extra,
  });
}

describe("the settings page", () => {
  it("saves the profile with a tidied GSTIN, the IFSC in capitals and the legal name it did not show", async () => {
    const user = userEvent.setup();
    const shell = settingsShell();
    renderWithProviders(<SettingsPage />);
    const form = await screen.findByTestId("company-form");
    expect((within(form).getByRole("combobox", { name: /^State/ }) as HTMLSelectElement).value).toBe("21");
    expect(screen.getByTestId("appearance-card")).toBeTruthy();

    await user.click(within(form).getByRole("button", { name: "Save" }));
    expect(await within(form).findByText("Enter your GSTIN, or set GST registration to Not registered")).toBeTruthy();
    expect(shell.callsOf("company_update")).toHaveLength(0);

    await user.type(within(form).getByPlaceholderText(/15-character GSTIN/), "21aaaco1234b1zg");
    await user.type(within(form).getByPlaceholderText("e.g. SBIN0001234"), "sbin0001234");
    await user.click(within(form).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Company profile saved")).toBeTruthy();
    expect(shell.callsOf("company_update")[0]?.args.input).toMatchObject({
      legal_name: "Sharma Hardware Private Limited",
      gstin: "21AAACO1234B1ZG",
      state_code: "21",
      state: "Odisha",
      bank_ifsc: "SBIN0001234",
    });
    // The reply refreshes the form: the stored spelling now shows.
    await waitFor(() => expect((within(form).getByPlaceholderText(/15-character GSTIN/) as HTMLInputElement).value).toBe("21AAACO1234B1ZG"));
  });

  it("saves with Ctrl+S from any box of the form, after the same checks as Save", async () => {
    const user = userEvent.setup();
    const shell = settingsShell();
    renderWithProviders(<SettingsPage />);
    const form = await screen.findByTestId("company-form");
    await user.click(within(form).getByPlaceholderText(/15-character GSTIN/));
    await user.keyboard("{Control>}s{/Control}");
    expect(await within(form).findByText("Enter your GSTIN, or set GST registration to Not registered")).toBeTruthy();
    expect(shell.callsOf("company_update")).toHaveLength(0);

    await user.type(within(form).getByPlaceholderText(/15-character GSTIN/), "21aaaco1234b1zg");
    await user.click(within(form).getByPlaceholderText("shop@upi"));
    await user.keyboard("{Control>}s{/Control}");
    expect(await screen.findByText("Company profile saved")).toBeTruthy();
    expect(shell.callsOf("company_update")).toHaveLength(1);
    expect(shell.callsOf("company_update")[0]?.args.input).toMatchObject({ gstin: "21AAACO1234B1ZG", name: "Sharma Hardware" });
  });

  it("saves a shop that is not registered with no GSTIN", async () => {
    const user = userEvent.setup();
    const shell = settingsShell();
    renderWithProviders(<SettingsPage />);
    const form = await screen.findByTestId("company-form");
    await user.selectOptions(within(form).getByRole("combobox", { name: "GST registration" }), "unregistered");
    await user.click(within(form).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(shell.callsOf("company_update")).toHaveLength(1));
    expect(shell.callsOf("company_update")[0]?.args.input).toMatchObject({ gstin: null, gst_registration: "unregistered" });
  });

  it("keeps what was typed and shows the core's refusal unchanged", async () => {
    const user = userEvent.setup();
    settingsShell({
      company_update: () => ({
        err: { code: "MESSAGE", message: "The financial year can't be moved once bills, payments or expenses have been entered" },
      }),
    });
    renderWithProviders(<SettingsPage />);
    const form = await screen.findByTestId("company-form");
    await user.selectOptions(within(form).getByRole("combobox", { name: "GST registration" }), "unregistered");
    await user.selectOptions(within(form).getByRole("combobox", { name: /Financial year starts/ }), "1");
    await user.click(within(form).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("The financial year can't be moved once bills, payments or expenses have been entered")).toBeTruthy();
    expect((within(form).getByRole("combobox", { name: /Financial year starts/ }) as HTMLSelectElement).value).toBe("1");
  });

  it("sends a logo of exactly 2 MB as its bytes, refuses one byte more in the page, and removes it", async () => {
    const user = userEvent.setup();
    const shell = settingsShell();
    renderWithProviders(<SettingsPage />);
    const block = await screen.findByTestId("logo-block");
    expect(within(block).getByText("PNG or JPG, up to 2 MB. Without one, your shop's initials are used.")).toBeTruthy();
    const input = screen.getByLabelText("Logo file") as HTMLInputElement;
    expect(input.accept).toBe("image/png,image/jpeg,image/gif,image/webp");

    const tooBig = new File([new Uint8Array(MAX_LOGO_BYTES + 1)], "big.png", { type: "image/png" });
    fireEvent.change(input, { target: { files: [tooBig] } });
    expect(await screen.findByText("That image is larger than 2 MB. Please use a smaller logo.")).toBeTruthy();
    expect(shell.callsOf("company_set_logo")).toHaveLength(0);

    const bytes = new Uint8Array(MAX_LOGO_BYTES);
    bytes.set([0x89, 0x50, 0x4e, 0x47]);
    fireEvent.change(input, { target: { files: [new File([bytes], "logo.png", { type: "image/png" })] } });
    // Two million numbers go through JSON both ways; on a busy machine that takes a while.
    expect(await screen.findByText("Logo updated", {}, { timeout: 15_000 })).toBeTruthy();
    const sent = shell.callsOf("company_set_logo")[0]?.args.bytes as number[];
    expect(sent).toHaveLength(MAX_LOGO_BYTES);
    expect(sent.slice(0, 5)).toEqual([0x89, 0x50, 0x4e, 0x47, 0]);
    expect(await within(block).findByRole("button", { name: "Replace logo" })).toBeTruthy();
    expect(within(block).getByText("Shown in the app and on your printed invoices.")).toBeTruthy();
    expect(within(block).getByRole("img").getAttribute("src")).toBe("data:image/png;base64,iVBORw0KGgo=");

    await user.click(within(block).getByRole("button", { name: "Remove" }));
    expect(await screen.findByText("Logo removed")).toBeTruthy();
    expect(await within(block).findByRole("button", { name: "Upload logo" })).toBeTruthy();
    expect(shell.callsOf("company_clear_logo")).toHaveLength(1);
  });

  it("shows the core's refusal of a file that is not an image", async () => {
    settingsShell({
      company_set_logo: () => ({ err: { code: "MESSAGE", message: "That file is not an image. Use a PNG, JPG, GIF or WEBP file." } }),
    });
    renderWithProviders(<SettingsPage />);
    await screen.findByTestId("logo-block");
    const input = screen.getByLabelText("Logo file") as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(["hello"], "notes.png", { type: "image/png" })] } });
    expect(await screen.findByText("That file is not an image. Use a PNG, JPG, GIF or WEBP file.")).toBeTruthy();
    expect(await screen.findByRole("button", { name: "Upload logo" })).toBeTruthy();
  });
});
