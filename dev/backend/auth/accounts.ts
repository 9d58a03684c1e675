// Accounts, sessions, refresh tokens, e-mail codes and browser sign-in flows, kept in memory and
// written to two JSON files of the data folder after every change, one write at a time. Passwords
// are kept only as scrypt hashes.
import { randomBytes, randomInt, randomUUID, scryptSync, timingSafeEqual } from "node:crypto";
import { join } from "node:path";
import { readJsonFile, writeJsonFile } from "../json-file";

export type Provider = "email" | "google" | "apple";
export type CodePurpose = "signup" | "recovery";

export interface Account {
  readonly id: string;
  email: string;
  passwordHash: string | null;
  emailConfirmedAt: string | null;
  readonly createdAt: string;
  updatedAt: string;
  lastSignInAt: string | null;
  readonly provider: Provider;
  readonly identityId: string;
}

export interface SessionRecord {
  readonly id: string;
  readonly userId: string;
  readonly createdAt: string;
  readonly method: string;
  endedAt: string | null;
}

export interface RefreshRecord {
  readonly token: string;
  readonly sessionId: string;
  usedAt: string | null;
}

export interface CodeRecord {
  readonly email: string;
  readonly code: string;
  readonly purpose: CodePurpose;
  readonly sentAt: string;
  readonly expiresAt: string;
  usedAt: string | null;
}

export interface FlowRecord {
  readonly code: string;
  readonly userId: string;
  readonly challenge: string;
  readonly method: string;
  readonly expiresAt: string;
  usedAt: string | null;
}

interface AccountsFile {
  accounts: Account[];
  codes: CodeRecord[];
}

interface SessionsFile {
  sessions: SessionRecord[];
  refreshTokens: RefreshRecord[];
  flows: FlowRecord[];
}

export const CODE_LIFETIME_MS = 3_600_000;
export const FLOW_LIFETIME_MS = 300_000;

function hashPassword(password: string): string {
  const salt = randomBytes(16);
  const hash = scryptSync(password, salt, 32);
  return `scrypt:${salt.toString("base64")}:${hash.toString("base64")}`;
}

function passwordMatches(stored: string | null, password: string): boolean {
  if (stored === null) return false;
  const [, salt = "", hash = ""] = stored.split(":");
  const expected = Buffer.from(hash, "base64");
  const given = scryptSync(password, Buffer.from(salt, "base64"), expected.length);
  return timingSafeEqual(expected, given);
}

export class AccountStore {
  private chain: Promise<void> = Promise.resolve();

  private constructor(
    private readonly folder: string,
    private readonly accountsData: AccountsFile,
    private readonly sessionsData: SessionsFile,
    private readonly now: () => Date,
  ) {}

  static async open(folder: string, now: () => Date = () => new Date()): Promise<AccountStore> {
    const accounts = ((await readJsonFile(join(folder, "accounts.json"))) as
      AccountsFile | undefined) ?? {
      accounts: [],
      codes: [],
    };
    const sessions = ((await readJsonFile(join(folder, "sessions.json"))) as
      SessionsFile | undefined) ?? {
      sessions: [],
      refreshTokens: [],
      flows: [],
    };
    return new AccountStore(folder, accounts, sessions, now);
  }

  byEmail(email: string): Account | undefined {
    const wanted = email.toLowerCase();
    return this.accountsData.accounts.find((account) => account.email === wanted);
  }

  byId(id: string): Account | undefined {
    return this.accountsData.accounts.find((account) => account.id === id);
  }

  async createAccount(
    email: string,
    password: string | null,
    provider: Provider,
    confirmed: boolean,
  ): Promise<Account> {
    const at = this.now().toISOString();
    const account: Account = {
      id: randomUUID(),
      email: email.toLowerCase(),
      passwordHash: password === null ? null : hashPassword(password),
      emailConfirmedAt: confirmed ? at : null,
      createdAt: at,
      updatedAt: at,
      lastSignInAt: null,
      provider,
      identityId: randomUUID(),
    };
    this.accountsData.accounts.push(account);
    await this.save();
    return account;
  }

  checkPassword(account: Account, password: string): boolean {
    return passwordMatches(account.passwordHash, password);
  }

  async setPassword(account: Account, password: string): Promise<void> {
    account.passwordHash = hashPassword(password);
    account.updatedAt = this.now().toISOString();
    await this.save();
  }

  async confirmEmail(account: Account): Promise<void> {
    if (account.emailConfirmedAt === null) account.emailConfirmedAt = this.now().toISOString();
    account.updatedAt = this.now().toISOString();
    await this.save();
  }

  /** A new six-digit code for `email`; earlier unused codes of the same purpose stop counting. */
  async issueCode(email: string, purpose: CodePurpose): Promise<CodeRecord> {
    const at = this.now();
    for (const earlier of this.accountsData.codes) {
      if (earlier.email === email && earlier.purpose === purpose && earlier.usedAt === null) {
        earlier.usedAt = at.toISOString();
      }
    }
    const record: CodeRecord = {
      email,
      code: String(randomInt(0, 1_000_000)).padStart(6, "0"),
      purpose,
      sentAt: at.toISOString(),
      expiresAt: new Date(at.getTime() + CODE_LIFETIME_MS).toISOString(),
      usedAt: null,
    };
    this.accountsData.codes.push(record);
    await this.save();
    return record;
  }

  /** Uses the code when it is the live one for `email`; answers its purpose. */
  async redeemCode(
    email: string,
    code: string,
    purposes: readonly CodePurpose[],
  ): Promise<CodePurpose | null> {
    const at = this.now();
    const record = this.accountsData.codes.find(
      (candidate) =>
        candidate.email === email &&
        candidate.code === code &&
        candidate.usedAt === null &&
        purposes.includes(candidate.purpose) &&
        Date.parse(candidate.expiresAt) > at.getTime(),
    );
    if (record === undefined) return null;
    record.usedAt = at.toISOString();
    await this.save();
    return record.purpose;
  }

  codesFor(email: string): readonly CodeRecord[] {
    return this.accountsData.codes.filter((record) => record.email === email.toLowerCase());
  }

  async startSession(
    account: Account,
    method: string,
  ): Promise<{ session: SessionRecord; refreshToken: string }> {
    const at = this.now().toISOString();
    const session: SessionRecord = {
      id: randomUUID(),
      userId: account.id,
      createdAt: at,
      method,
      endedAt: null,
    };
    account.lastSignInAt = at;
    this.sessionsData.sessions.push(session);
    const refreshToken = this.addRefreshToken(session.id);
    await this.save();
    return { session, refreshToken };
  }

  session(id: string): SessionRecord | undefined {
    return this.sessionsData.sessions.find((session) => session.id === id);
  }

  /** Trades a live refresh token for a new one of the same session. */
  async rotateRefreshToken(
    token: string,
  ): Promise<
    { kind: "rotated"; session: SessionRecord; refreshToken: string } | { kind: "unknown" | "used" }
  > {
    const record = this.sessionsData.refreshTokens.find((candidate) => candidate.token === token);
    const session = record === undefined ? undefined : this.session(record.sessionId);
    if (record === undefined || session === undefined || session.endedAt !== null)
      return { kind: "unknown" };
    if (record.usedAt !== null) return { kind: "used" };
    record.usedAt = this.now().toISOString();
    const refreshToken = this.addRefreshToken(session.id);
    await this.save();
    return { kind: "rotated", session, refreshToken };
  }

  async endSession(id: string): Promise<void> {
    const session = this.session(id);
    if (session === undefined || session.endedAt !== null) return;
    session.endedAt = this.now().toISOString();
    await this.save();
  }

  async startFlow(userId: string, challenge: string, method: string): Promise<FlowRecord> {
    const at = this.now();
    const flow: FlowRecord = {
      code: randomUUID(),
      userId,
      challenge,
      method,
      expiresAt: new Date(at.getTime() + FLOW_LIFETIME_MS).toISOString(),
      usedAt: null,
    };
    this.sessionsData.flows.push(flow);
    await this.save();
    return flow;
  }

  /** The live flow of `code`, used up by this call. */
  async takeFlow(code: string): Promise<FlowRecord | null> {
    const at = this.now();
    const flow = this.sessionsData.flows.find(
      (candidate) =>
        candidate.code === code &&
        candidate.usedAt === null &&
        Date.parse(candidate.expiresAt) > at.getTime(),
    );
    if (flow === undefined) return null;
    flow.usedAt = at.toISOString();
    await this.save();
    return flow;
  }

  private addRefreshToken(sessionId: string): string {
    const token = randomBytes(18).toString("base64url");
    this.sessionsData.refreshTokens.push({ token, sessionId, usedAt: null });
    return token;
  }

  private save(): Promise<void> {
    const write = async (): Promise<void> => {
      await writeJsonFile(join(this.folder, "accounts.json"), this.accountsData);
      await writeJsonFile(join(this.folder, "sessions.json"), this.sessionsData);
    };
    const next = this.chain.then(write, write);
    this.chain = next.catch(() => undefined);
    return next;
  }
}
