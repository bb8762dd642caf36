// The HTTP built-ins: each starts a request and returns its id at once; the reply arrives as an
// ev_web_async event whose map carries the same id. Result maps (keys in order):
//   text:   "id", "url", "result" (reply text), "http_status", "response_headers", "status"
//   file:   "id", "url", "result" (mapped local path), "http_status", "response_headers", "status"
//   buffer: "id", "url", "result" (buffer position after the copy), "http_status",
//           "response_headers", "contentLength", "sizeDownloaded", "status"
// "status" is 0 for a finished request (an empty reply included) and -1 for a failed one.
#pragma once

#include <cstdint>
#include <string>

#include "core/rvalue.h"

// The header text of a header map ("Name: value\r\n" lines); a "Content-Length" entry lowers
// *bodyLength (negative: unknown) to its value. False when a name or value holds CR or LF.
bool HttpHeaders_FromMap(int32_t mapIndex, int32_t* bodyLength, std::string* out);

void F_HttpGet(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_HttpGetFile(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_HttpPostString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_HttpRequest(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_HttpGetRequestCrossOrigin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
void F_HttpSetRequestCrossOrigin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);
