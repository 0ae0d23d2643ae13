/*
 * Holds the browser-like default look of HTML elements as one CSS text: which are blocks, table
 * parts or not shown at all, and their margins, fonts and list markers.
 */
#include "HtmlNewsStyle.h"

// The text is a literal that lasts as long as the program, so the caller must not free it.
const char* HtmlNewsStyle()
{
    // Order counts among rules of equal weight: the 40px sides for blockquote must follow the
    // general "1em 0" margin, or they would be lost. "[hidden]" outweighs a plain element name
    // wherever it stands. Margins in em go by the element's own font size: with 16px text, an h1
    // is 32px and its margin about 21px. Only an anchor with an href looks like a link, and its
    // "pointer" is the cursor name CHtmlNewsContainer turns into a hand.
    return R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, main, nav, section, article, aside, figure,
figcaption, hgroup, details, summary, noscript { display: block; }
head, script, style, title, meta, link, base, template, input, select, textarea, button, option, iframe,
object, embed, video, audio, canvas, svg, map, area, param, source, track, [hidden] { display: none; }
li { display: list-item; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
tr { display: table-row; vertical-align: inherit; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
caption { display: table-caption; text-align: center; }
body { margin: 8px; }
h1 { font-size: 2em; margin: 0.67em 0; }
h2 { font-size: 1.5em; margin: 0.83em 0; }
h3 { font-size: 1.17em; margin: 1em 0; }
h4, p, blockquote, ul, fieldset, form, ol, dl, dir, menu { margin: 1em 0; }
h5 { font-size: 0.83em; margin: 1.5em 0; }
h6 { font-size: 0.75em; margin: 1.67em 0; }
h1, h2, h3, h4, h5, h6, b, strong, th { font-weight: bold; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
i, cite, em, var, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; margin: 1em 0; }
big { font-size: 1.17em; }
small, sub, sup { font-size: 0.83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
th { text-align: center; }
s, strike, del { text-decoration: line-through; }
u, ins { text-decoration: underline; }
hr { border: 1px inset; margin: 0.5em 0; }
ol, ul, dir, menu { padding-left: 40px; }
dd { margin-left: 40px; }
ol { list-style-type: decimal; }
ul { list-style-type: disc; }
ol ul, ul ol, ul ul, ol ol { margin-top: 0; margin-bottom: 0; }
ul ul { list-style-type: circle; }
center { text-align: center; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
)css";
}
