"""Camera, microphone and location only on the start host; every other permission denied.
Runs the shell with WebKit's mock capture devices (a test-only build of it)."""
from harness import case, eq

MEDIA = """
  try {
    const s = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
    const labels = s.getTracks().map(t => t.label).sort();
    s.getTracks().forEach(t => t.stop());
    return labels;
  } catch (e) { return e.name; }"""
PLACE = """
  return await new Promise(done => navigator.geolocation.getCurrentPosition(
      () => done("position"), e => done(e.code), {timeout: 8000}));"""
ALLOWED_MEDIA = ["Mock audio device 1", "Mock video device 1"]


@case("media_and_location_on_start_host_only", needs=("mockcapture",))
def media_and_location_on_start_host_only(ctx):
    p = ctx.start(binary="mockcapture")
    ctx.wait_report("start")
    eq(ctx.js("main", MEDIA), ALLOWED_MEDIA, "camera and microphone on the start host")
    # Allowed, then no location service answers (code 2); a denial is code 1.
    eq(ctx.js("main", PLACE), 2, "location on the start host")
    # Notifications need a user gesture: a real click on the page.
    ctx.js("main", """
        document.addEventListener("click", async () => {
          KT.report("notification", {permission: await Notification.requestPermission()});
        }, {once: true});""")
    wid = ctx.wait_window(pid=p.pid)[0]["wid"]
    ctx.click(wid, 300, 300)
    eq(ctx.wait_report("notification")["permission"], "denied", "notifications on the start host")
    for url in ("https://other.kelto.tv/blank.html?ch=main", "https://foreign.example/blank.html?ch=main"):
        ctx.navigate("main", url)
        eq(ctx.js("main", MEDIA), "NotAllowedError", f"camera and microphone on {url}")
        eq(ctx.js("main", PLACE), 1, f"location on {url}")
    ctx.navigate("main", "https://app.kelto.tv/blank.html?ch=main")
    eq(ctx.js("main", MEDIA), ALLOWED_MEDIA, "camera and microphone back on the start host")
