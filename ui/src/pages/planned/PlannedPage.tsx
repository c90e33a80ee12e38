import { Construction } from "lucide-react";
import { Card, EmptyState, PageHeader } from "../../components/display";
import type { IconType } from "../../components/icon";

export type PlannedPageProps = {
  title: string;
  /** What the screen will hold, in one sentence. */
  description: string;
  icon?: IconType;
};

/** A screen of the ribbon whose work arrives in a later version: it says what will be here, nothing more. */
export function PlannedPage({ title, description, icon = Construction }: PlannedPageProps) {
  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col">
      <PageHeader title={title} />
      <Card>
        <EmptyState icon={icon} title={`${title} will be here`} description={description} />
      </Card>
    </div>
  );
}
