"""The HTTP cache: a remote page's assets are kept in the app's own cache directory and the next
start takes them from there."""
import json

from harness import SERVICE_HOST, case, eq

PAGE = "/cache/page.html"
ASSET = "/cache/asset.js"


@case("remote_assets_kept_between_starts", timeout=60)
def remote_assets_kept_between_starts(ctx):
    marker = "kept between starts " + "0123456789" * 2000
    ctx.script(ASSET, body=f"window.assetText = {json.dumps(marker)};",
               headers={"Content-Type": "text/javascript", "Cache-Control": "max-age=3600"})
    ctx.script(PAGE, headers={"Content-Type": "text/html", "Cache-Control": "no-store"}, body=f"""<!doctype html>
<html><head><meta charset="utf-8"><script src="{ASSET}"></script></head><body><script>
  addEventListener("load", () => navigator.sendBeacon("/__test/report",
      JSON.stringify({{name: "cache-loaded", asset: window.assetText || null}})));
</script></body></html>""")
    homes = {var: ctx.work / var.lower() for var in ("XDG_CACHE_HOME", "XDG_DATA_HOME")}
    for d in homes.values():
        d.mkdir()
    env = {var: str(d) for var, d in homes.items()}
    own_cache = homes["XDG_CACHE_HOME"] / "kelto-lumo"

    def cached():
        return own_cache.is_dir() and any(f.is_file() and marker.encode() in f.read_bytes() for f in own_cache.rglob("*"))

    for start in (1, 2):
        p = ctx.start([f"https://{SERVICE_HOST}{PAGE}"], env=env, name=f"shell-{start}")
        eq(ctx.wait_reports("cache-loaded", start)[-1]["asset"], marker, f"the script ran on start {start}")
        if start == 1:
            # The entry is written shortly after the load.
            ctx.wait(cached, 15, "the script in the app's own disk cache")
        p.stop()
    eq(len(ctx.requests(ASSET)), 1, "fetches of the script over two starts")
    eq(len(ctx.requests(PAGE)), 2, "fetches of the page over two starts")
