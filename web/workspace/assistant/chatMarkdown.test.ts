import { describe, expect, it } from "vitest";
import { renderChatMarkdown } from "./chatMarkdown";

describe("renderChatMarkdown", () => {
  it.each([
    [null, ""],
    ["", ""],
    [`<b>&"'`, "<p>&lt;b&gt;&amp;&quot;&#39;</p>"],
    ["```js\na < b\n*x*\n```\nafter", '<pre class="cm-pre"><code>a &lt; b\n*x*</code></pre><p>after</p>'],
    ["```\nopen\nto end", '<pre class="cm-pre"><code>open\nto end</code></pre>'],
    ["# Title\n###### six", '<h1 class="cm-h">Title</h1><h6 class="cm-h">six</h6>'],
    ["####### seven\n#word\n  # indented", "<p>####### seven<br>#word<br>  # indented</p>"],
    ["- a\n* b\n1. one\n2. two", '<ul class="cm-ul"><li>a</li><li>b</li></ul><ol class="cm-ol"><li>one</li><li>two</li></ol>'],
    ["one\r\ntwo\n\nthree", "<p>one<br>two</p><p>three</p>"],
    ["[x](javascript:alert(1))", "<p>x)</p>"],
    ["[x](ftp://h/f)", "<p>x</p>"],
    ["[a](/p?x=1&y=2)", '<p><a href="/p?x=1&amp;y=2" target="_blank" rel="noopener noreferrer">a</a></p>'],
    [
      "[docs](https://a.example/x_y_z.html)",
      '<p><a href="https://a.example/x_y_z.html" target="_blank" rel="noopener noreferrer">docs</a></p>',
    ],
    [
      "[a](#one) and [b](HTTP://h/two)",
      '<p><a href="#one" target="_blank" rel="noopener noreferrer">a</a> and <a href="HTTP://h/two" target="_blank" rel="noopener noreferrer">b</a></p>',
    ],
    ["`*a* _b_ <i>`", "<p><code>*a* _b_ &lt;i&gt;</code></p>"],
    ["**bold** and *it* and snake_case_word", "<p><strong>bold</strong> and <em>it</em> and snake<em>case</em>word</p>"],
    ["[**b**](/x)", '<p><a href="/x" target="_blank" rel="noopener noreferrer"><strong>b</strong></a></p>'],
  ])("%j", (input, html) => {
    expect(renderChatMarkdown(input)).toBe(html);
  });
});
