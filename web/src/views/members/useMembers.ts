// The Members hook: the roster search, the chosen member and the open dialog, and removal and ban (one
// request at a time).
import { useState } from "react";
import type { TownRole } from "../../community/records";
import { hasPermission } from "../../community/permissions";
import type { GatewayState, ViewGateway } from "../../gateway";
import { useAction } from "../../kit";
import { banReasonOk, hierarchy, memberFigures } from "./rules";

export function useMembers(state: GatewayState, gateway: ViewGateway) {
  const can = (permission: string) => hasPermission(state, permission);
  const [search, setSearch] = useState("");
  const [profileId, setProfileId] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<"remove" | "ban" | null>(null);
  const [reason, setReason] = useState("");
  const [editing, setEditing] = useState<"new" | TownRole | null>(null);
  const [placing, setPlacing] = useState(false);
  const moderation = useAction();

  const figures = memberFigures(state);
  const roles = hierarchy(state.town.roles);
  const profiles = new Map(state.town.profiles.map((profile) => [profile.id, profile]));
  const memberships = state.town.memberships;
  const needle = search.toLowerCase();
  const roster = memberships.filter((membership) => {
    const profile = profiles.get(membership.profileId);
    return profile !== undefined && profile.displayName.toLowerCase().includes(needle);
  });
  const chosen = profileId ? memberships.find((membership) => membership.profileId === profileId) : undefined;
  const chosenProfile = chosen ? profiles.get(chosen.profileId) : undefined;
  const founders = memberships.filter((membership) => membership.role === "owner").length;

  const openProfile = (id: string) => {
    setConfirm(null);
    setPlacing(false);
    setProfileId(id);
  };
  const remove = () =>
    moderation.run(async () => {
      if (!chosen) return;
      if (await gateway.removeMember(chosen.profileId)) {
        setConfirm(null);
        setProfileId(null);
      }
    });
  const ban = () =>
    moderation.run(async () => {
      if (!chosen || !banReasonOk(reason)) return;
      if (await gateway.banMember(chosen.profileId, reason)) {
        setConfirm(null);
        setProfileId(null);
        setReason("");
      }
    });

  return {
    can,
    search,
    setSearch,
    profileId,
    setProfileId,
    confirm,
    setConfirm,
    reason,
    setReason,
    editing,
    setEditing,
    placing,
    setPlacing,
    moderation,
    figures,
    roles,
    profiles,
    memberships,
    roster,
    chosen,
    chosenProfile,
    founders,
    openProfile,
    remove,
    ban,
  };
}

export type Members = ReturnType<typeof useMembers>;
