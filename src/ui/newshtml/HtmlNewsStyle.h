#pragma once

// The style every news page starts from, as a browser's own (the defaults of
// HTML), for litehtml. Forms and embedded content are not shown.
const char* HtmlNewsStyle();
