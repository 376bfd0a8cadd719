// The two dialogs of Game Spaces: opening a campaign table and planning its next session.
import { useState, type ReactNode } from "react";
import type { CampaignTable, GameSpace } from "../../community/records";
import type { GatewayState, ViewGateway } from "../../gateway";
import { ErrorLine, Modal } from "../../kit";
import { useFormSubmit } from "./actions";
import { defaultSessionStart, freeVoiceRooms } from "./rules";

export function CreateTableDialog({
  state,
  gateway,
  spaces,
  onClose,
  onCreated,
}: {
  state: GatewayState;
  gateway: ViewGateway;
  spaces: GameSpace[];
  onClose: () => void;
  onCreated: (table: CampaignTable) => void;
}) {
  const rooms = freeVoiceRooms(state, spaces);
  const [name, setName] = useState("");
  const [gameSystem, setGameSystem] = useState("D&D 5e");
  const [voiceRoomId, setVoiceRoomId] = useState(rooms[0]?.id ?? "");
  const [description, setDescription] = useState("");
  const [externalVttLabel, setLabel] = useState("");
  const [externalVttUrl, setUrl] = useState("");
  const { saving, error, submit: run } = useFormSubmit("The Table could not be created");

  const submit = () =>
    name.trim().length >= 2 && voiceRoomId
      ? run(async () =>
          onCreated(
            await gateway.createCampaignTable({
              name,
              gameSystem,
              voiceRoomId,
              description,
              seatLimit: 8,
              externalVttLabel,
              externalVttUrl,
            }),
          ),
        )
      : undefined;

  return (
    <TableDialogForm
      title="Open a Campaign Table"
      eyebrow="ONE FOCUSED PLACE TO PLAY"
      onClose={onClose}
      onSubmit={submit}
      error={error}
      submitLabel="Open Table"
      submitDisabled={saving || name.trim().length < 2 || !voiceRoomId}
    >
      <label>
        <span>Campaign name</span>
        <input
          data-modal-initial-focus=""
          placeholder="The Lantern Watch"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <label>
        <span>Rules or game system</span>
        <input
          placeholder="D&D 5e, Pathfinder, custom…"
          value={gameSystem}
          onChange={(event) => setGameSystem(event.target.value)}
        />
      </label>
      <label>
        <span>Voice room</span>
        <select value={voiceRoomId} onChange={(event) => setVoiceRoomId(event.target.value)}>
          {rooms.map((room) => (
            <option key={room.id} value={room.id}>
              {room.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        <span>Campaign premise</span>
        <textarea
          placeholder="What should a new player understand in one breath?"
          value={description}
          onChange={(event) => setDescription(event.target.value)}
        />
      </label>
      <div className="table-dialog-pair">
        <label>
          <span>External Table label</span>
          <input
            placeholder="Open Foundry"
            value={externalVttLabel}
            onChange={(event) => setLabel(event.target.value)}
          />
        </label>
        <label>
          <span>HTTPS link</span>
          <input
            placeholder="https://…"
            inputMode="url"
            value={externalVttUrl}
            onChange={(event) => setUrl(event.target.value)}
          />
        </label>
      </div>
      <p className="muted">
        Quillora never fetches or previews private VTT links. Opening one is always a deliberate client action.
      </p>
    </TableDialogForm>
  );
}

export function PlanSessionDialog({
  gateway,
  table,
  onClose,
  onCreated,
  now = () => new Date(),
}: {
  gateway: ViewGateway;
  table: CampaignTable;
  onClose: () => void;
  onCreated: () => void;
  now?: () => Date;
}) {
  const [title, setTitle] = useState(`${table.space.name} session`);
  const [startsAt, setStartsAt] = useState(() => defaultSessionStart(now()));
  const [description, setDescription] = useState("");
  const { saving, error, submit: run } = useFormSubmit("The session could not be planned");
  const ready = !saving && title.trim().length >= 2 && !!startsAt;

  const submit = () =>
    ready
      ? run(async () => {
          await gateway.createGameSpaceSession(table.space.id, {
            title,
            startsAt: new Date(startsAt).toISOString(),
            description,
          });
          onCreated();
        })
      : undefined;

  return (
    <TableDialogForm
      title="Plan the next session"
      eyebrow="PUT A NIGHT ON THE TABLE"
      onClose={onClose}
      onSubmit={submit}
      error={error}
      submitLabel="Plan session"
      submitDisabled={!ready}
    >
      <label>
        <span>Session title</span>
        <input data-modal-initial-focus="" value={title} onChange={(event) => setTitle(event.target.value)} />
      </label>
      <label>
        <span>Starts</span>
        <input type="datetime-local" value={startsAt} onChange={(event) => setStartsAt(event.target.value)} />
      </label>
      <label>
        <span>What should the party remember?</span>
        <textarea value={description} onChange={(event) => setDescription(event.target.value)} />
      </label>
    </TableDialogForm>
  );
}

// A dialog's form: its fields, then the error if any and the submit button.
function TableDialogForm({
  title,
  eyebrow,
  onClose,
  onSubmit,
  error,
  submitLabel,
  submitDisabled,
  children,
}: {
  title: string;
  eyebrow: string;
  onClose: () => void;
  onSubmit: () => Promise<unknown> | undefined;
  error: string;
  submitLabel: string;
  submitDisabled: boolean;
  children: ReactNode;
}) {
  return (
    <Modal title={title} eyebrow={eyebrow} onClose={onClose}>
      <form
        className="table-dialog"
        onSubmit={(event) => {
          event.preventDefault();
          void onSubmit();
        }}
      >
        {children}
        <ErrorLine error={error} />
        <div className="modal-actions">
          <button type="submit" className="primary-button" disabled={submitDisabled}>
            {submitLabel}
          </button>
        </div>
      </form>
    </Modal>
  );
}
