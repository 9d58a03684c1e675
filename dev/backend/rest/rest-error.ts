// The REST surface's error body: {code, details, hint, message}, as the app's callers read it.

export interface RestError {
  readonly status: number;
  readonly code: string;
  readonly message: string;
  readonly details: string | null;
  readonly hint: string | null;
}

export function restError(
  status: number,
  code: string,
  message: string,
  details: string | null = null,
  hint: string | null = null,
): RestError {
  return { status, code, message, details, hint };
}

export function restErrorBody(error: RestError): {
  code: string;
  details: string | null;
  hint: string | null;
  message: string;
} {
  return { code: error.code, details: error.details, hint: error.hint, message: error.message };
}

/** The HTTP status a Postgres error code answers with; an anonymous caller's 42501 is a 401. */
export function statusOfPostgresCode(code: string, anonymous: boolean): number {
  switch (code) {
    case "23503":
    case "23505":
      return 409;
    case "25006":
      return 405;
    case "42883":
    case "42P01":
      return 404;
    case "42P17":
      return 500;
    case "42501":
      return anonymous ? 401 : 403;
  }
  const serverClasses = [
    "09",
    "25",
    "2D",
    "38",
    "39",
    "3B",
    "40",
    "54",
    "55",
    "57",
    "58",
    "F0",
    "HV",
    "P0",
    "XX",
  ];
  const klass = code.slice(0, 2);
  if (klass === "08" || klass === "53") return 503;
  if (klass === "0L" || klass === "0P" || klass === "28") return 403;
  if (serverClasses.includes(klass)) return 500;
  return 400;
}
