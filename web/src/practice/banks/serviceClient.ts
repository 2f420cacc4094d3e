// The two reads of the web service behind a sign-in: bank pages and the daily set. Both carry the
// cloud account's access token; window tests replace either with a hook.
import {
  BankPageAnswer,
  DailyAnswer,
  bankPageQuery,
  bearerHeaders,
  dailyQuery,
  webServicePaths,
} from "@/shell/services/webService";

declare global {
  interface Window {
    __quillContentMock?: (part: number, cursor: string | null) => unknown;
    __quillDailyMock?: (band: number | null) => unknown;
  }
}

/** No token, or the service refused it: a bank run ends quietly. */
export class BankAccessError extends Error {
  constructor(message = "bank_access") {
    super(message);
    this.name = "BankAccessError";
  }
}

export class SignInRequiredError extends Error {
  constructor() {
    super("sign_in_required");
    this.name = "SignInRequiredError";
  }
}

export interface ServiceAccess {
  baseUrl: string;
  locale(): string;
  getAccessToken(): Promise<string | null>;
  fetch: typeof fetch;
}

export type FetchBankPage = (part: number, cursor: string | null) => Promise<BankPageAnswer>;
export type FetchDailySet = (band: number | null) => Promise<{ date: string; items: unknown[] }>;

const hooks = () => (typeof window === "undefined" ? undefined : window);

const address = (base: string, path: string, query: URLSearchParams) => {
  const text = query.toString();
  return text === "" ? `${base}${path}` : `${base}${path}?${text}`;
};

export function createBankPageFetcher(access: ServiceAccess): FetchBankPage {
  return async (part, cursor) => {
    const mock = hooks()?.__quillContentMock;
    if (mock) return BankPageAnswer.parse(await mock(part, cursor));
    const token = await access.getAccessToken();
    if (!token) throw new BankAccessError("no access token");
    const answer = await access.fetch(
      address(access.baseUrl, webServicePaths.content, bankPageQuery(part, cursor, access.locale())),
      { headers: { ...bearerHeaders(token), Accept: "application/json" } },
    );
    if (answer.status === 401 || answer.status === 403) throw new BankAccessError(`content ${answer.status}`);
    if (!answer.ok) throw new Error(`content ${answer.status}`);
    return BankPageAnswer.parse(await answer.json());
  };
}

export function createDailyFetcher(access: ServiceAccess, today: () => string): FetchDailySet {
  return async (band) => {
    const mock = hooks()?.__quillDailyMock;
    const raw = mock ? await mock(band) : await fetchDaily(access, band);
    const answer = DailyAnswer.parse(raw);
    return { date: answer.date ?? today(), items: answer.items };
  };
}

async function fetchDaily(access: ServiceAccess, band: number | null): Promise<unknown> {
  const token = await access.getAccessToken();
  if (!token) throw new SignInRequiredError();
  const answer = await access.fetch(address(access.baseUrl, webServicePaths.daily, dailyQuery(access.locale(), band)), {
    headers: { ...bearerHeaders(token), Accept: "application/json" },
  });
  if (answer.status === 401) throw new SignInRequiredError();
  if (!answer.ok) throw new Error(`daily ${answer.status}`);
  return answer.json();
}
