import { useState, type ReactNode } from "react";
import { Archive, Check } from "lucide-react";
import { Button } from "../../components/Button";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { Card } from "../../components/display";
import { Field, TextInput } from "../../components/form";
import type { IconType } from "../../components/icon";
import { Spinner } from "../../components/Spinner";
import { cx } from "../../lib/cx";
import { toast } from "../../lib/toast";
import { CardHeading } from "./CardHeading";

export type RestoreChoice = {
  id: string;
  /** What the list shows. */
  label: ReactNode;
  /** What the confirmation names it by. */
  when: string;
};

/** What the list has to show: a spinner, a sentence in its place, or the choices. */
export type RestoreListState = { kind: "loading" } | { kind: "message"; text: string; empty?: boolean } | { kind: "choices"; choices: readonly RestoreChoice[] };

export type RestoreSectionProps = {
  title: string;
  icon: IconType;
  aside?: ReactNode;
  listLabel: string;
  list: RestoreListState;
  /** Drawn in place of the list, the field and the button (Drive while not connected). */
  unavailable?: ReactNode;
  notice?: ReactNode;
  buttonLabel: string;
  busyLabel?: string;
  /** The dialog's sentence around the chosen backup's date. */
  messageStart: string;
  restoring: boolean;
  onRestore: (id: string, passphrase: string, done: () => void) => void;
  testId: string;
};

/** Said wherever a restore is staged: the swap happens at the restart, and takes everything entered until then. */
export const AFTER_STAGING = "Anything entered before the restart will be replaced by the backup.";

const MESSAGE_END =
  ". Your current data is kept alongside as ferovanta.pre-restore.db. The restore is completed when the app restarts: anything entered before then will be replaced as well.";

function ChoiceList({ label, choices, selected, onSelect }: { label: string; choices: readonly RestoreChoice[]; selected: string | null; onSelect: (id: string) => void }) {
  return (
    <div role="radiogroup" aria-label={label} className="flex max-h-64 flex-col overflow-y-auto rounded-md border border-stroke">
      {choices.map((choice) => {
        const checked = choice.id === selected;
        return (
          <button
            key={choice.id}
            type="button"
            role="radio"
            aria-checked={checked}
            data-id={choice.id}
            onClick={() => onSelect(choice.id)}
            className={cx(
              "fv-control flex h-10 shrink-0 cursor-default items-center gap-2 border-t border-stroke px-3 text-left text-[0.875rem] first:border-t-0",
              checked ? "bg-accent-soft font-semibold text-accent-text" : "hover:bg-hover",
            )}
          >
            <span className="inline-flex size-4 shrink-0 items-center justify-center">{checked && <Check size={16} aria-hidden={true} />}</span>
            <span className="min-w-0 flex-1 truncate tabular-nums">{choice.label}</span>
          </button>
        );
      })}
    </div>
  );
}

/** One source of backups on the restore page: a single choice, a passphrase, and a confirmed restore. */
export function RestoreSection(props: RestoreSectionProps) {
  const { list } = props;
  const [selected, setSelected] = useState<string | null>(null);
  const [passphrase, setPassphrase] = useState("");
  const [confirming, setConfirming] = useState(false);
  const choices = list.kind === "choices" ? list.choices : [];
  // The list can change under an open dialog; a choice that left it is named generically.
  const when = choices.find((choice) => choice.id === selected)?.when ?? "this file";

  let listBody;
  if (list.kind === "loading") {
    listBody = <Spinner size={24} />;
  } else if (list.kind === "message") {
    listBody = (
      <p className="flex items-center gap-2 text-[0.875rem] text-muted" data-testid="restore-list-message">
        {list.empty === true && <Archive size={16} aria-hidden={true} />}
        {list.text}
      </p>
    );
  } else {
    listBody = <ChoiceList label={props.listLabel} choices={list.choices} selected={selected} onSelect={setSelected} />;
  }

  return (
    <Card className="flex flex-col gap-4 p-5" data-testid={props.testId}>
      <CardHeading icon={props.icon} title={props.title} aside={props.aside} />
      {props.unavailable ?? (
        <>
          <div className="flex flex-col gap-1">
            <span className="text-[0.8125rem] font-semibold">{props.listLabel}</span>
            {listBody}
          </div>
          <Field label="Passphrase" hint="Leave blank to use your saved passphrase.">
            <TextInput type="password" autoComplete="off" placeholder="Saved passphrase" value={passphrase} onChange={(event) => setPassphrase(event.target.value)} />
          </Field>
          {props.notice}
          <div>
            <Button
              variant="danger"
              loading={props.restoring}
              onClick={() => {
                if (selected === null) {
                  toast.error("Select a backup");
                  return;
                }
                setConfirming(true);
              }}
            >
              {props.restoring && props.busyLabel !== undefined ? props.busyLabel : props.buttonLabel}
            </Button>
          </div>
          <ConfirmDialog
            open={confirming}
            danger
            title="Replace all data with this backup?"
            message={`${props.messageStart}${when}${MESSAGE_END}`}
            confirmLabel="Restore and replace data"
            cancelLabel="Keep current data"
            loading={props.restoring}
            onClose={() => setConfirming(false)}
            onConfirm={() => {
              if (selected !== null) {
                props.onRestore(selected, passphrase, () => setConfirming(false));
              }
            }}
          />
        </>
      )}
    </Card>
  );
}
