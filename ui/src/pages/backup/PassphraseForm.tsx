import { useState, type FormEvent } from "react";
import { Button } from "../../components/Button";
import { Field, TextInput } from "../../components/form";
import { useLeaveGuard } from "../../components/useLeaveGuard";
import { useCommandMutation } from "../../lib/commandQuery";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
import { toast } from "../../lib/toast";
import { passphraseIssue } from "./backupRules";

export type PassphraseFormProps = {
  /** Given when the form was opened by "Change": shows "Cancel". */
  onCancel?: () => void;
  onSaved?: () => void;
};

export function PassphraseForm({ onCancel, onSaved }: PassphraseFormProps) {
  const [first, setFirst] = useState("");
  const [second, setSecond] = useState("");
  const save = useCommandMutation<null, { key: string; value: string }>("set_setting", {
    // The status bar reads whether backups run from the diagnostics.
    invalidates: mergeInvalidations(["get_settings"], INVALIDATE.backupState),
    successMessage: "Passphrase saved",
    onSuccess: () => {
      setFirst("");
      setSecond("");
      onSaved?.();
    },
  });

  const guard = useLeaveGuard(first !== "" || second !== "");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (save.isPending) {
      return;
    }
    const issue = passphraseIssue(first, second);
    if (issue !== null) {
      toast.error(issue);
      return;
    }
    save.mutate({ key: "backup_passphrase", value: first });
  };

  return (
    <form onSubmit={submit} className="flex flex-col gap-3" data-testid="passphrase-form" noValidate>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <Field label="Passphrase">
          <TextInput
            type="password"
            autoComplete="new-password"
            placeholder="At least 8 characters"
            value={first}
            onChange={(event) => setFirst(event.target.value)}
          />
        </Field>
        <Field label="Confirm">
          <TextInput
            type="password"
            autoComplete="new-password"
            placeholder="Type it again"
            value={second}
            onChange={(event) => setSecond(event.target.value)}
          />
        </Field>
      </div>
      <div className="flex items-center gap-2">
        <Button type="submit" variant="primary" loading={save.isPending}>
          {save.isPending ? "Saving…" : "Save passphrase"}
        </Button>
        {onCancel !== undefined && (
          <Button variant="ghost" onClick={onCancel} disabled={save.isPending}>
            Cancel
          </Button>
        )}
      </div>
      {guard.dialog}
    </form>
  );
}
