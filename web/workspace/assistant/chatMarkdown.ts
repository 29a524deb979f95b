// A small Markdown renderer whose output is safe to insert as HTML: every
// piece of input text is escaped, and links keep only safe schemes.

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

const LINK = /\[([^\]]+)\]\(([^)\s]+)\)/g;
const SAFE_TARGET = /^(https?:\/\/|\/|#)/i;

function emphasis(text: string): string {
  return text
    .replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>")
    .replace(/(^|[^*])\*([^*\n]+)\*/g, "$1<em>$2</em>")
    .replace(/(^|[^_])_([^_\n]+)_/g, "$1<em>$2</em>");
}

// Emphasis runs only over text, never over the tags made for links, so an
// address with underscores stays whole.
function renderPiece(escaped: string): string {
  let out = "";
  let last = 0;
  for (const m of escaped.matchAll(LINK)) {
    const index = m.index ?? 0;
    out += emphasis(escaped.slice(last, index));
    const label = emphasis(m[1]);
    out += SAFE_TARGET.test(m[2]) ? `<a href="${m[2]}" target="_blank" rel="noopener noreferrer">${label}</a>` : label;
    last = index + m[0].length;
  }
  return out + emphasis(escaped.slice(last));
}

export function renderInline(line: string): string {
  let out = "";
  let last = 0;
  for (const m of line.matchAll(/`([^`]+)`/g)) {
    const index = m.index ?? 0;
    out += renderPiece(escapeHtml(line.slice(last, index)));
    out += `<code>${escapeHtml(m[1])}</code>`;
    last = index + m[0].length;
  }
  return out + renderPiece(escapeHtml(line.slice(last)));
}

const HEADING = /^(#{1,6})\s+(.*)$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*\d+\.\s+(.*)$/;
const isFence = (line: string) => line.trim().startsWith("```");
const isBlank = (line: string) => line.trim() === "";

export function renderChatMarkdown(text: string | null): string {
  if (text === null) return "";
  const lines = text.replace(/\r\n/g, "\n").split("\n");
  const blocks: string[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (isFence(line)) {
      const content: string[] = [];
      i++;
      while (i < lines.length && !isFence(lines[i])) content.push(lines[i++]);
      i++;
      blocks.push(`<pre class="cm-pre"><code>${escapeHtml(content.join("\n"))}</code></pre>`);
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      const level = heading[1].length;
      blocks.push(`<h${level} class="cm-h">${renderInline(heading[2])}</h${level}>`);
      i++;
      continue;
    }
    const list = BULLET.test(line) ? { re: BULLET, tag: "ul" } : NUMBERED.test(line) ? { re: NUMBERED, tag: "ol" } : null;
    if (list) {
      const items: string[] = [];
      let m: RegExpExecArray | null;
      while (i < lines.length && (m = list.re.exec(lines[i]))) {
        items.push(`<li>${renderInline(m[1])}</li>`);
        i++;
      }
      blocks.push(`<${list.tag} class="cm-${list.tag}">${items.join("")}</${list.tag}>`);
      continue;
    }
    if (isBlank(line)) {
      i++;
      continue;
    }
    const para: string[] = [renderInline(line)];
    i++;
    while (
      i < lines.length &&
      !isBlank(lines[i]) &&
      !isFence(lines[i]) &&
      !HEADING.test(lines[i]) &&
      !BULLET.test(lines[i]) &&
      !NUMBERED.test(lines[i])
    ) {
      para.push(renderInline(lines[i++]));
    }
    blocks.push(`<p>${para.join("<br>")}</p>`);
  }
  return blocks.join("");
}
