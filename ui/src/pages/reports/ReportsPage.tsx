import { ChartColumn } from "lucide-react";
import { PlannedPage } from "../planned/PlannedPage";

export function ReportsPage() {
  return (
    <PlannedPage
      title="Reports"
      icon={ChartColumn}
      description="The sale and purchase registers, day book, GST summary, profit, receivables and payables, and the GSTR-1 and GSTR-3B exports will be here."
    />
  );
}
