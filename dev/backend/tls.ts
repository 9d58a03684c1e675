// The server's certificate authority and leaf certificate, made with openssl at the first start
// and kept in the data folder. Only the developer build and the tests trust this CA.
import { execFile } from "node:child_process";
import { access, mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export interface TlsMaterial {
  readonly caFile: string;
  readonly ca: string;
  readonly key: string;
  readonly cert: string;
}

async function exists(path: string): Promise<boolean> {
  return access(path).then(
    () => true,
    () => false,
  );
}

async function openssl(args: readonly string[], cwd: string): Promise<void> {
  await run("openssl", [...args], { cwd });
}

/** `hosts` go into the leaf's names beside 127.0.0.1 and localhost. */
export async function ensureTls(folder: string, hosts: readonly string[]): Promise<TlsMaterial> {
  await mkdir(folder, { recursive: true, mode: 0o700 });
  const caFile = join(folder, "ca.pem");
  const caKey = join(folder, "ca-key.pem");
  const key = join(folder, "server-key.pem");
  const cert = join(folder, "server.pem");
  if (!(await exists(caFile)) || !(await exists(cert)) || !(await exists(key))) {
    const curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
    await openssl(
      [
        "req",
        "-x509",
        ...curve,
        "-keyout",
        caKey,
        "-out",
        caFile,
        "-days",
        "3650",
        "-subj",
        "/CN=Velandro local backend CA",
        "-addext",
        "basicConstraints=critical,CA:TRUE",
        "-addext",
        "keyUsage=critical,keyCertSign,cRLSign",
      ],
      folder,
    );
    const request = join(folder, "server.csr");
    await openssl(
      ["req", ...curve, "-keyout", key, "-out", request, "-subj", "/CN=Velandro local backend"],
      folder,
    );
    const names = ["DNS:localhost", "IP:127.0.0.1", ...hosts.map((host) => `DNS:${host}`)];
    const extensions = join(folder, "server.ext");
    await writeFile(
      extensions,
      `basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=${names.join(",")}\n`,
    );
    await openssl(
      [
        "x509",
        "-req",
        "-in",
        request,
        "-CA",
        caFile,
        "-CAkey",
        caKey,
        "-CAcreateserial",
        "-out",
        cert,
        "-days",
        "825",
        "-extfile",
        extensions,
      ],
      folder,
    );
  }
  return {
    caFile,
    ca: await readFile(caFile, "utf8"),
    key: await readFile(key, "utf8"),
    cert: await readFile(cert, "utf8"),
  };
}
