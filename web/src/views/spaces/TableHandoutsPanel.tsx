// The handouts of an open table: resources with their safe links, and the form that adds one.
import { FileText, Map as MapIcon, ScrollText, X } from "lucide-react";
import { useState } from "react";
import type { TableResource } from "../../community/records";
import { failureText } from "../../gateway";
import { useAction } from "../../kit";
import type { TablePanelProps } from "./tablePanel";

function ResourceIcon({ kind }: { kind: string }) {
  if (kind === "map") return <MapIcon size={18} aria-hidden="true" />;
  if (kind === "rules") return <FileText size={18} aria-hidden="true" />;
  return <ScrollText size={18} aria-hidden="true" />;
}

export function TableHandoutsPanel({
  table,
  gateway,
  canManage,
  notice,
  refresh,
  openLink,
}: TablePanelProps & { canManage: boolean; openLink: (url: string) => Promise<boolean> }) {
  const [label, setLabel] = useState("");
  const [url, setUrl] = useState("");
  const [body, setBody] = useState("");
  const saving = useAction(notice);
  const id = table.space.id;
  const ready = !!label.trim() && (!!url.trim() || !!body.trim());

  const add = () =>
    saving.run(
      async () => {
        if (!ready) return;
        await gateway.addGameSpaceResource(id, {
          kind: body.trim() ? "handout" : "link",
          label: label.trim(),
          url: url.trim(),
          body: body.trim(),
        });
        setLabel("");
        setUrl("");
        setBody("");
        refresh();
      },
      { fallback: "The handout could not be saved" },
    );

  const remove = async (resource: TableResource) => {
    try {
      await gateway.deleteGameSpaceResource(id, resource.id);
      refresh();
    } catch (error) {
      notice(failureText(error, "The handout could not be removed"));
    }
  };

  const open = async (link: string) => {
    try {
      await openLink(link);
    } catch (error) {
      notice(failureText(error, "The link could not open"));
    }
  };

  return (
    <div className="table-cards-layout">
      <div className="table-cards">
        {table.resources.length === 0 && <p className="muted">Handouts, rules, and maps will wait here.</p>}
        {table.resources.map((resource) => (
          <article key={resource.id} className="table-card table-resource">
            <ResourceIcon kind={resource.kind} />
            <div>
              <strong>{resource.label}</strong>
              {resource.body && <p>{resource.body}</p>}
              {resource.url && (
                <button type="button" className="link-button" onClick={() => void open(resource.url)}>
                  Open resource
                </button>
              )}
            </div>
            {canManage && (
              <button
                type="button"
                className="icon-button"
                aria-label={`Remove ${resource.label}`}
                onClick={() => void remove(resource)}
              >
                <X size={15} aria-hidden="true" />
              </button>
            )}
          </article>
        ))}
      </div>
      {canManage && (
        <div className="table-card table-editor">
          <p className="eyebrow">ADD A SAFE RESOURCE</p>
          <label>
            <span>Label</span>
            <input value={label} onChange={(event) => setLabel(event.target.value)} />
          </label>
          <label>
            <span>HTTPS link (optional)</span>
            <input value={url} inputMode="url" onChange={(event) => setUrl(event.target.value)} />
          </label>
          <label>
            <span>Handout text (optional)</span>
            <textarea value={body} onChange={(event) => setBody(event.target.value)} />
          </label>
          <button type="button" className="primary-button" disabled={saving.busy || !ready} onClick={() => void add()}>
            Add resource
          </button>
        </div>
      )}
    </div>
  );
}
