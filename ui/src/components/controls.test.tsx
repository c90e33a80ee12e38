import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { shopInitials } from "../lib/shop";
import { renderWithProviders } from "../test/render";
import { installFakeShell, CORE_REFUSAL, removeFakeShell } from "../test/shell";
import { Button } from "./Button";
import { Field, NumberInput, TextInput } from "./form";
import { MessageBar, NoticeBar } from "./MessageBar";
import { SegmentedControl } from "./SegmentedControl";
import { ShopBadge } from "./ShopBadge";
import { Tabs } from "./Tabs";
import { ToggleSwitch } from "./ToggleSwitch";

afterEach(() => {
  removeFakeShell();
});

// The platform's number input hands the page "" for text it cannot read and drops keys it does
// not like, so "12..5" arrived as blank and "-5" as 5. The box must pass on exactly what was typed.
describe("the number box", () => {
  function Box({ type }: { type?: "number" }) {
    const [value, setValue] = useState("");
    return type === "number" ? (
      <TextInput type="number" aria-label="Qty" min={0} value={value} onChange={(event) => setValue(event.target.value)} />
    ) : (
      <NumberInput aria-label="Qty" value={value} onChange={(event) => setValue(event.target.value)} />
    );
  }

  it.each([
    ["12..5", true],
    ["-", true],
    ["1e", true],
    ["-5", false],
    ["1,250.50", true],
    ["12.50", false],
    ["+5", true],
  ])("keeps %j as typed (unreadable: %s), whichever way the page asks for it", async (typed, unreadable) => {
    for (const type of [undefined, "number"] as const) {
      const view = render(<Box {...(type === undefined ? {} : { type })} />);
      const box = screen.getByRole("textbox", { name: "Qty" }) as HTMLInputElement;
      await userEvent.type(box, typed);
      expect(box.value).toBe(typed);
      expect(box.getAttribute("inputmode")).toBe("decimal");
      expect(box.getAttribute("aria-invalid")).toBe(unreadable ? "true" : null);
      view.unmount();
    }
  });

  it("leaves Ctrl keys to the shortcut layer and a plain text box's keys alone", () => {
    render(
      <>
        <NumberInput aria-label="Qty" />
        <TextInput aria-label="Name" />
      </>,
    );
    expect(fireEvent.keyDown(screen.getByRole("textbox", { name: "Qty" }), { key: "e", ctrlKey: true })).toBe(true);
    expect(fireEvent.keyDown(screen.getByRole("textbox", { name: "Name" }), { key: "e" })).toBe(true);
  });
});

describe("Field", () => {
  it("labels its control, stars a required label and announces an error in place of the hint", () => {
    const { rerender } = render(
      <Field label="Rate" required hint="In rupees">
        <TextInput />
      </Field>,
    );
    const box = screen.getByRole("textbox", { name: /Rate/ });
    expect(screen.getByText("*")).toBeTruthy();
    expect(screen.getByText("In rupees")).toBeTruthy();
    expect(box.getAttribute("aria-invalid")).toBe("false");

    rerender(
      <Field label="Rate" required hint="In rupees" error="Rate can't be negative">
        <TextInput />
      </Field>,
    );
    expect(screen.getByRole("alert").textContent).toBe("Rate can't be negative");
    expect(screen.queryByText("In rupees")).toBeNull();
    expect(screen.getByRole("textbox").getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByRole("textbox").getAttribute("aria-describedby")).toBe(screen.getByRole("alert").id);
  });
});

describe("SegmentedControl", () => {
  function Harness() {
    const [value, setValue] = useState("light");
    return (
      <SegmentedControl
        label="Colour mode"
        value={value}
        onChange={setValue}
        options={[
          { value: "light", label: "Light" },
          { value: "dark", label: "Dark" },
          { value: "system", label: "System" },
        ]}
      />
    );
  }

  it("keeps only the selected option in the tab order and moves with the arrows, wrapping", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const radios = screen.getAllByRole("radio");
    expect(radios.map((radio) => radio.tabIndex)).toEqual([0, -1, -1]);

    radios[0]?.focus();
    await user.keyboard("{ArrowLeft}");
    expect(screen.getByRole("radio", { name: "System" }).getAttribute("aria-checked")).toBe("true");
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "System" }));
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "Light" }));
    await user.keyboard("{ArrowRight}");
    expect(screen.getByRole("radio", { name: "Dark" }).getAttribute("aria-checked")).toBe("true");
  });
});

describe("Tabs", () => {
  it("moves with Right, Left, Home and End, wrapping, and keeps hidden panels mounted", async () => {
    const user = userEvent.setup();
    render(
      <Tabs
        tabs={[
          { id: "a", label: "First", content: <TextInput aria-label="kept" /> },
          { id: "b", label: "Second", content: "two" },
          { id: "c", label: "Third", content: "three" },
        ]}
      />,
    );
    await user.type(screen.getByRole("textbox", { name: "kept" }), "typed");
    screen.getByRole("tab", { name: "First" }).focus();
    const selected = () => screen.getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true")?.textContent;
    await user.keyboard("{ArrowLeft}");
    expect(selected()).toBe("Third");
    await user.keyboard("{ArrowRight}");
    expect(selected()).toBe("First");
    await user.keyboard("{End}");
    expect(selected()).toBe("Third");
    await user.keyboard("{Home}");
    expect(selected()).toBe("First");
    await user.keyboard("{ArrowRight}");
    expect(selected()).toBe("Second");
    expect((screen.getByRole("textbox", { name: "kept", hidden: true }) as HTMLInputElement).value).toBe("typed");
  });
});

describe("ToggleSwitch", () => {
  it("shows On or Off before the track and flips on a click", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<ToggleSwitch checked={false} onChange={onChange} />);
    const control = screen.getByRole("switch");
    expect(control.textContent).toBe("Off");
    await user.click(control);
    expect(onChange).toHaveBeenCalledWith(true);
  });
});

describe("MessageBar", () => {
  it.each([
    ["info", "status"],
    ["success", "status"],
    ["caution", "alert"],
    ["critical", "alert"],
  ] as const)("is announced for %s as %s", (severity, role) => {
    render(<MessageBar severity={severity} title="T">text</MessageBar>);
    expect(screen.getByRole(role).textContent).toBe("Ttext");
  });

  it("shows a close button only with onClose, named by closeLabel", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    const { rerender } = render(<NoticeBar title="Version 1.0.0 is available">You have 0.9.0.</NoticeBar>);
    expect(screen.queryByRole("button")).toBeNull();
    rerender(
      <NoticeBar docked title="Version 1.0.0 is available" onClose={onClose} closeLabel="Hide until the next release">
        You have 0.9.0.
      </NoticeBar>,
    );
    await user.click(screen.getByRole("button", { name: "Hide until the next release" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("status").getAttribute("data-docked")).toBe("true");
  });
});

describe("Button", () => {
  it("is disabled and busy while loading", () => {
    render(<Button loading>Save</Button>);
    const button = screen.getByRole("button", { name: /Save/ }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(screen.getByRole("progressbar")).toBeTruthy();
  });

  it.each([
    ["primary", "accent"],
    ["secondary", "standard"],
    ["ghost", "subtle"],
    [undefined, "standard"],
    ["danger", "danger"],
  ] as const)("variant %s draws as %s", (variant, drawn) => {
    render(<Button {...(variant !== undefined ? { variant } : {})}>Go</Button>);
    expect(screen.getByRole("button").dataset.variant).toBe(drawn);
  });
});

describe("shop name and badge", () => {
  it.each([
    ["sharma hardware store", "SH"],
    ["Ferovanta", "F"],
    ["  kumar   & sons ", "K&"],
    ["éclair traders", "ÉT"],
  ])("initials of %j are %j", (name, initials) => {
    expect(shopInitials(name)).toBe(initials);
  });

  it.each([
    ["a name of spaces", { ok: { name: "   " } }, "F"],
    ["no company yet", CORE_REFUSAL, "F"],
    ["a named shop", { ok: { name: " sharma hardware store " } }, "SH"],
  ])("with %s the badge shows %s", async (_case, reply, initials) => {
    installFakeShell({ company_get: () => reply, company_logo: () => ({ ok: null }) });
    renderWithProviders(<ShopBadge size={40} />);
    await waitFor(() => expect(screen.getByTestId("shop-initials").textContent).toBe(initials));
    expect(screen.getByTestId("shop-initials").style.fontSize).toBe("17px");
  });

  it("shows the logo with the shop's name as its alternative text", async () => {
    installFakeShell({ company_get: () => ({ ok: { name: "Sharma Hardware" } }), company_logo: () => ({ ok: "data:image/png;base64,AAAA" }) });
    renderWithProviders(<ShopBadge size={10} />);
    const logo = await screen.findByRole("img", { name: "Sharma Hardware logo" });
    expect(logo.getAttribute("src")).toBe("data:image/png;base64,AAAA");
  });
});
