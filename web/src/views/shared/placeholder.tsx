// The stand-in of a view that is not built yet: it says so and shows no data.
import type { LucideIcon } from "lucide-react";
import { EmptyState } from "../../kit";

export function ViewPlaceholder({ title, icon }: { title: string; icon: LucideIcon }) {
  return (
    <section className="view-placeholder" aria-label={title}>
      <EmptyState
        icon={icon}
        title={`${title} is not part of this build yet`}
        copy="This part of Quillora comes with a later release. Tonight, Settings and the rest of your Town keep working."
      />
    </section>
  );
}
