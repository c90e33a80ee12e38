import type { ReactNode } from "react";
import { DatabaseBackup, FileSpreadsheet, History, WifiOff } from "lucide-react";
import { Card } from "../../components/display";
import type { IconType } from "../../components/icon";
import { ShopBadge } from "../../components/ShopBadge";
import { useDiagnostics } from "../../lib/diagnostics";
import { APP_VERSION, PRODUCT_NAME, useShopName } from "../../lib/shop";
import { AboutUpdateLine } from "./AboutUpdateLine";
import { DiagnosticsCard } from "./DiagnosticsCard";
import { internetText } from "./onlineUses";

const VENDOR = "Ferovanta Software";

function Feature({ icon: Icon, title, children }: { icon: IconType; title: string; children: ReactNode }) {
  return (
    <Card className="flex gap-3 p-4">
      <span className="inline-flex size-9 shrink-0 items-center justify-center rounded-md bg-accent-soft text-accent-text">
        <Icon size={18} aria-hidden={true} />
      </span>
      <div className="min-w-0">
        <h3 className="font-bold">{title}</h3>
        <p className="mt-1 text-[0.8125rem] leading-relaxed text-muted">{children}</p>
      </div>
    </Card>
  );
}

/** What the program is, its version and update state, and the facts support staff ask for. */
export function AboutPage() {
  const shopName = useShopName();
  const diagnostics = useDiagnostics();
  const version = diagnostics.data?.version ?? APP_VERSION;
  const vendor = diagnostics.data?.vendor ?? VENDOR;

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-5 pb-4">
      <header className="flex flex-col items-center gap-2 pt-2 text-center">
        <ShopBadge size={80} rounding={18} />
        <h1 className="mt-2 text-[1.75rem] font-extrabold leading-tight tracking-[-0.01em]">{shopName}</h1>
        <p className="max-w-2xl text-[0.9375rem] text-muted">
          Running on <strong className="font-bold text-fg">{PRODUCT_NAME}</strong> — offline-first inventory, GST billing and
          accounts for retailers, wholesalers and distributors.
        </p>
        <p data-testid="about-version" className="text-[0.875rem] font-semibold">{`Version ${version}`}</p>
        <AboutUpdateLine />
      </header>

      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <Feature icon={WifiOff} title="Works without internet">
          Billing, stock and reports never need a connection. Your data lives on this computer, not on someone's server.
        </Feature>
        <Feature icon={DatabaseBackup} title="Backed up automatically">
          Encrypted snapshots run on their own and can be copied to a pen drive. Every backup is opened and checked weekly, so you
          find out about a bad one on a quiet day.
        </Feature>
        <Feature icon={History} title="Every movement on record">
          Stock is a permanent ledger, never overwritten. Cancelling or correcting an invoice reverses it in full and leaves both
          documents in the audit trail.
        </Feature>
        <Feature icon={FileSpreadsheet} title="Ready for GST filing">
          GSTR-1 and GSTR-3B export straight to CSV in the portal's own layout, so returns are filed from your books rather than
          re-typed.
        </Feature>
      </div>

      <Card className="p-5">
        <h2 className="text-[1.0625rem] font-bold">{`About ${PRODUCT_NAME}`}</h2>
        <div className="mt-2 flex flex-col gap-2.5 text-[0.875rem] leading-relaxed">
          <p>
            {PRODUCT_NAME} is a desktop ERP for Linux, made for retail and wholesale shops by{" "}
            <strong className="font-bold">{vendor}</strong>. It covers products, purchases, GST invoicing, stock, payments,
            expenses and reports in one application.
          </p>
          <p>
            {"It is offline-first in the literal sense: your database is a file on this computer and it is the only copy that matters. "}
            <span data-testid="about-internet">{internetText(diagnostics.data)}</span>
          </p>
          <p>
            Because the data is yours, so is the responsibility for it. Set a backup passphrase, keep a copy on a pen drive, and
            check the backup status in the bar at the bottom of the screen from time to time.
          </p>
        </div>
      </Card>

      <DiagnosticsCard />

      <footer className="pt-1 text-center text-[0.75rem] text-muted">{`${PRODUCT_NAME} ${version} · made by ${vendor} for shops in India`}</footer>
    </div>
  );
}
