// Answers one request as its scripted fault says: instead of the real answer (error, stall, drop,
// redirect, oversize declared length), after it (delay), or around it (slow drip, set-cookie).
import type { ServerResponse } from "node:http";
import { jsonReply, type Reply } from "../http/exchange";
import { sleep, writeReply } from "../http/node-io";
import type { HttpFault } from "./faults";

export async function answerWithFault(
  response: ServerResponse,
  fault: HttpFault | null,
  answer: () => Promise<Reply>,
): Promise<void> {
  switch (fault?.kind) {
    case "error":
      return writeReply(
        response,
        jsonReply(fault.status, fault.body ?? { message: "scripted failure" }, {
          ...fault.headers,
        }),
      );
    case "stall":
      return; // never answered; the socket is ended by the client or at stop
    case "drop":
      response.socket?.destroy();
      return;
    case "redirect":
      return writeReply(response, {
        status: 302,
        headers: { location: fault.location },
        body: null,
      });
    case "oversize-length":
      response.writeHead(200, {
        "content-type": "application/json",
        "content-length": fault.declaredLength,
      });
      response.write("[");
      setTimeout(() => response.socket?.destroy(), 200);
      return;
    case "delay":
      await sleep(fault.ms);
      return writeReply(response, await answer());
    case "set-cookie":
      return writeReply(response, await answer(), { "set-cookie": fault.cookie });
    case "slow-drip": {
      const reply = await answer();
      const body = reply.body ?? Buffer.alloc(0);
      response.writeHead(reply.status, { ...reply.headers, "content-length": body.length });
      for (let i = 0; i < body.length && !response.destroyed; i++) {
        response.write(body.subarray(i, i + 1));
        await sleep(fault.intervalMs);
      }
      response.end();
      return;
    }
    default:
      return writeReply(response, await answer());
  }
}
