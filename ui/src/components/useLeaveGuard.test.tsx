import { useState } from "react";
import { describe, expect, it } from "vitest";
import { act, screen, waitFor, within } from "@testing-library/react";
import { Landed, renderRoutes } from "../test/routes";
import { useLeaveGuard } from "./useLeaveGuard";

let hideForm: () => void = () => {};

function GuardedForm() {
  const { dialog } = useLeaveGuard(true);
  return (
    <>
      <p>Half-made work</p>
      {dialog}
    </>
  );
}

/** The guarded form on a page that can drop it while its question is open. */
function Page() {
  const [shown, setShown] = useState(true);
  hideForm = () => setShown(false);
  return shown ? <GuardedForm /> : <p>Form gone</p>;
}

describe("useLeaveGuard", () => {
  it("holds a change of route until the answer, and lets it go on when the page goes before anyone answers", async () => {
    const { router, location, user } = renderRoutes("/form", [
      ["/form", Page],
      ["/elsewhere", Landed],
      ["/other", Landed],
    ]);
    await screen.findByText("Half-made work");

    await act(async () => {
      void router.navigate({ to: "/elsewhere" });
    });
    await user.click(within(await screen.findByRole("alertdialog", { name: "Leave without saving?" })).getByRole("button", { name: "Keep editing" }));
    expect(location()).toBe("/form");

    await act(async () => {
      void router.navigate({ to: "/other" });
    });
    await screen.findByRole("alertdialog", { name: "Leave without saving?" });
    expect(location()).toBe("/form");
    act(() => hideForm());
    await waitFor(() => expect(location()).toBe("/other"));
    expect(await screen.findByTestId("landed")).toBeTruthy();
  });
});
