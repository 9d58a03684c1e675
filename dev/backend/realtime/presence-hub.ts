// Presence of every channel topic: who joined, what each tracked, and the Phoenix v1 frames that
// tell the members about it. The hub only decides; sending is the socket side's.
import { randomUUID } from "node:crypto";
import { REALTIME_EVENTS, type ChannelFrame } from "../../../app/backend/service";

export interface Member {
  readonly connection: string;
  readonly key: string;
  readonly joinRef: string | null;
  meta: Record<string, unknown> | null;
}

export interface Delivery {
  readonly connection: string;
  readonly frame: ChannelFrame;
}

type PresenceMap = Record<string, { metas: Record<string, unknown>[] }>;

function frame(
  event: string,
  topic: string,
  payload: unknown,
  ref: string | null = null,
  joinRef: string | null = null,
): ChannelFrame {
  return { event, topic, payload, ref, join_ref: joinRef };
}

export class PresenceHub {
  private readonly topics = new Map<string, Map<string, Member>>();

  private membersOf(topic: string): Map<string, Member> {
    let members = this.topics.get(topic);
    if (members === undefined) {
      members = new Map();
      this.topics.set(topic, members);
    }
    return members;
  }

  private state(topic: string): PresenceMap {
    const state: PresenceMap = {};
    for (const member of this.membersOf(topic).values()) {
      if (member.meta !== null) state[member.key] = { metas: [member.meta] };
    }
    return state;
  }

  private diffToAll(topic: string, joins: PresenceMap, leaves: PresenceMap): Delivery[] {
    return [...this.membersOf(topic).values()].map((member) => ({
      connection: member.connection,
      frame: frame(REALTIME_EVENTS.presenceDiff, topic, { joins, leaves }),
    }));
  }

  /** The joiner gets the state of the topic as it stands. */
  join(topic: string, connection: string, key: string, joinRef: string | null): Delivery[] {
    this.membersOf(topic).set(connection, {
      connection,
      key: key === "" ? randomUUID() : key,
      joinRef,
      meta: null,
    });
    return [
      {
        connection,
        frame: frame(REALTIME_EVENTS.presenceState, topic, this.state(topic), null, joinRef),
      },
    ];
  }

  isMember(topic: string, connection: string): boolean {
    return this.membersOf(topic).has(connection);
  }

  track(topic: string, connection: string, payload: Record<string, unknown>): Delivery[] {
    const member = this.membersOf(topic).get(connection);
    if (member === undefined) return [];
    const leaves: PresenceMap =
      member.meta === null ? {} : { [member.key]: { metas: [member.meta] } };
    member.meta = { ...payload, phx_ref: randomUUID().replaceAll("-", "").slice(0, 20) };
    return this.diffToAll(topic, { [member.key]: { metas: [member.meta] } }, leaves);
  }

  untrack(topic: string, connection: string): Delivery[] {
    const member = this.membersOf(topic).get(connection);
    if (member === undefined || member.meta === null) return [];
    const leaves = { [member.key]: { metas: [member.meta] } };
    member.meta = null;
    return this.diffToAll(topic, {}, leaves);
  }

  leave(topic: string, connection: string): Delivery[] {
    const deliveries = this.untrack(topic, connection);
    this.membersOf(topic).delete(connection);
    if (this.membersOf(topic).size === 0) this.topics.delete(topic);
    return deliveries.filter((delivery) => delivery.connection !== connection);
  }

  /** Everything a closed connection leaves behind. */
  drop(connection: string): Delivery[] {
    const topics = [...this.topics.keys()].filter((topic) => this.isMember(topic, connection));
    return topics.flatMap((topic) => this.leave(topic, connection));
  }

  topicsOf(connection: string): string[] {
    return [...this.topics.keys()].filter((topic) => this.isMember(topic, connection));
  }

  clear(): void {
    this.topics.clear();
  }
}
