import { useCommandQuery } from "../lib/commandQuery";
import { errorText } from "../lib/errorText";

/** Shows that the page reaches the core: the answer of the liveness command, or why it failed. */
export function GreetLine() {
  const greet = useCommandQuery<string>("greet", { name: "Ferovanta" });

  if (greet.isPending) {
    return <p className="text-sm text-slate-500">Connecting to the core…</p>;
  }
  if (greet.isError) {
    return (
      <p id="greet-error" role="alert" className="text-sm font-medium text-red-700">
        {errorText(greet.error)}
      </p>
    );
  }
  return (
    <p id="greet-answer" className="text-sm text-slate-700">
      {greet.data}
    </p>
  );
}
