// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editable } from "./editable";

function build(html: string): HTMLElement {
  const host = document.createElement("div");
  host.innerHTML = html;
  return host.querySelector("#t") as HTMLElement;
}

describe("editable", () => {
  it.each([
    ["an input", `<input id="t">`, true],
    ["a text area", `<textarea id="t"></textarea>`, true],
    ["a select", `<select id="t"></select>`, true],
    ["an option inside a select", `<select><option id="t">a</option></select>`, true],
    ["contenteditable true", `<div id="t" contenteditable="true"></div>`, true],
    [
      "a span inside contenteditable",
      `<div contenteditable="true"><p><span id="t">x</span></p></div>`,
      true,
    ],
    ["contenteditable false", `<div id="t" contenteditable="false"></div>`, false],
    ["contenteditable empty", `<div id="t" contenteditable=""></div>`, false],
    ["a button", `<button id="t">x</button>`, false],
    ["a plain div", `<div id="t"></div>`, false],
    ["a span inside a label", `<label><span id="t">x</span></label>`, false],
  ])("%s: %s", (_name, html, expected) => {
    expect(editable(build(html))).toBe(expected);
  });

  it.each([
    ["null", null],
    ["the window", window],
    ["the document", document],
    ["a text node", document.createTextNode("x")],
  ])("%s is not editable", (_name, target) => {
    expect(editable(target as EventTarget | null)).toBe(false);
  });
});
