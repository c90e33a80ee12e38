import { GreetLine } from "./components/GreetLine";

export function App() {
  return (
    <main className="flex min-h-screen items-center justify-center bg-slate-100 font-sans text-slate-900 antialiased">
      <section className="w-full max-w-md rounded-xl border border-slate-200 bg-white px-8 py-7 shadow-sm">
        <h1 className="text-3xl font-bold tracking-tight">Ferovanta</h1>
        <div className="mt-3">
          <GreetLine />
        </div>
      </section>
    </main>
  );
}
