import { useCommandQuery } from "../lib/commandQuery";
import { errorText } from "../lib/errorText";

/** Shows that the page reaches the core: the answer of the liveness command, or why it failed. */
export function GreetLine() {
  const greet = useCommandQuery<string>("greet", { name: "Ferovanta" });

  if (greet.isPending) {
    return <p className="text-muted">Connecting to the core…</p>;
  }
  if (greet.isError) {
    return (
      <p id="greet-error" role="alert" className="font-medium text-critical">
        {errorText(greet.error)}
      </p>
    );
  }
  return (
    <p className="flex items-center gap-2 text-muted">
      <span aria-hidden="true" className="size-2 rounded-full bg-success" />
      <span id="greet-answer">{greet.data}</span>
    </p>
  );
}
