import { Compass } from "lucide-react";
import { Card, EmptyState } from "../../components/display";

export function NotFoundPage() {
  return (
    <div className="mx-auto w-full max-w-3xl pt-6">
      <Card>
        <EmptyState icon={Compass} title="Page not found" description="This screen doesn't exist. Use the ribbon to navigate." />
      </Card>
    </div>
  );
}
