// Town events, the calendar and its feed, Crossroads events, RSVPs and reminders.

/** Operations of this family whose demo forms come with later work. */
export const eventsPendingOperations = [
  "cancelCrossroadsEvent", "checkInCrossroadsEvent", "createCrossroadsEvent", "createEvent", "issueCalendarFeed",
  "loadCalendar", "previewEventAudiences", "revokeCalendarFeed", "rsvp", "rsvpCrossroadsEvent",
  "setCrossroadsEventAudiences", "setEventReminders", "updateCrossroadsEvent",
] as const;
