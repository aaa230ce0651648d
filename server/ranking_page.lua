-- Run by lighttpd (mod_magnet) for every request before anything else:
-- GET and HEAD only, and the ranking page from its static file when the page
-- program has written one (RANKING_PAGES_DIR/<count>.html for "?count=N",
-- all.html without a query) that is newer than everything it was made from:
-- the logs folder (a log or the moderation file made, removed or replaced),
-- the log(s) and the moderation file (written in place). Otherwise the
-- request goes on to the page program, which writes the file again.
local r = lighty.r
local method = r.req_attr["request.method"]
if method ~= "GET" and method ~= "HEAD" then
  r.resp_header["Allow"] = "GET, HEAD"
  r.resp_header["Content-Type"] = "text/plain; charset=utf-8"
  r.resp_body:set({ "405 Method Not Allowed: GET or HEAD only\n" })
  return 405
end
if r.req_attr["uri.path"] ~= "/ranking/dorederozoz.cgi" then
  return 0
end
local pages = r.req_env["RANKING_PAGES_DIR"]
local logs = r.req_env["RANKING_LOG_DIR"]
if not pages or pages == "" or not logs or logs == "" then
  return 0
end
local query = r.req_attr["uri.query"]
local name
if query == nil or query == "" then
  name = "all"
else
  name = string.match(query, "^count=([1-9][0-9]?[0-9]?)$")
end
if not name then
  return 0
end
local path = pages .. "/" .. name .. ".html"
local page = lighty.c.stat(path)
if not page then
  return 0
end
local madeS, madeNs = page.st_mtim()

-- True when `file` changed at or after the page was written (the same clock
-- tick counts as after).
local function newer(file)
  local st = lighty.c.stat(file)
  if not st then
    return false -- its removal changed the folder
  end
  local s, ns = st.st_ctim()
  return s > madeS or (s == madeS and ns >= madeNs)
end

if newer(logs) or newer(logs .. "/moderation.txt") then
  return 0
end
if name == "all" then
  for _, count in ipairs({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 300}) do
    if newer(logs .. "/" .. count .. ".log") then
      return 0
    end
  end
elseif newer(logs .. "/" .. name .. ".log") then
  return 0
end

-- Opened here: a file replaced or removed after this is still sent whole. One
-- removed between the stat and the open leaves the body empty (a page never is).
r.resp_body:set({ { filename = path } })
if r.resp_body.len == 0 then
  r.resp_header["Retry-After"] = "0"
  return 503
end
r.resp_header["Content-Type"] = "text/html; charset=utf-8"
r.resp_header["Cache-Control"] = "no-cache"
return 200
