import { LayoutDashboard } from "lucide-react";
import { GreetLine } from "../../components/GreetLine";
import { PlannedPage } from "../planned/PlannedPage";

export function DashboardPage() {
  return (
    <>
      <PlannedPage
        title="Dashboard"
        icon={LayoutDashboard}
        description="Today's sales and purchases, money due from customers and to suppliers, and products running low will be shown here."
      />
      {/* The core's answer to the liveness command, so a glance shows the program is connected. */}
      <div className="mx-auto mt-3 w-full max-w-5xl text-[0.75rem]">
        <GreetLine />
      </div>
    </>
  );
}
