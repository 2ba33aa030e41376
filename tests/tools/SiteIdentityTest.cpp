// quilt-create reading a real site over HTTP on 127.0.0.1: the app takes the
// site's name, icon, colour, start page and scope; whatever the site gets
// wrong is one warning line and the old defaults, never a failed creation.
#include "TestEnvironment.h"

#include "core/config/GRef.h"
#include "core/config/KTBundle.h"
#include "core/config/KTFileUtil.h"
#include "KTIconMaker.h"
#include "core/config/KTPlist.h"
#include "core/web/KTWhiteListManager.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace quilt::test {
namespace {

struct Page {
    std::string body;
    std::string type = "text/html; charset=utf-8";
    unsigned status = 200;
    std::string location; // for a redirect
    bool hang = false;    // never answers
};

// A SoupServer on 127.0.0.1 with a main loop of its own, so that it answers
// while the test waits for the tool's process.
class SiteServer {
public:
    explicit SiteServer(std::map<std::string, Page> pages)
        : pages_(std::move(pages)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE))
    {
        g_main_context_push_thread_default(context_);
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server_, nullptr, &SiteServer::onRequest, this, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        EXPECT_EQ(error, nullptr);
        g_clear_error(&error);
        GSList* uris = soup_server_get_uris(server_);
        port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        g_main_context_pop_thread_default(context_);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~SiteServer()
    {
        // Quit from inside the loop: a quit before the loop runs would be lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit, +[](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_,
            nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        soup_server_disconnect(server_);
        g_object_unref(server_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self)
    {
        auto* server = static_cast<SiteServer*>(self);
        auto it = server->pages_.find(path);
        if (it == server->pages_.end()) {
            soup_server_message_set_status(msg, 404, nullptr);
            return;
        }
        const Page& page = it->second;
        if (page.hang) {
            soup_server_message_pause(msg);
            return;
        }
        soup_server_message_set_status(msg, page.status, nullptr);
        if (!page.location.empty())
            soup_message_headers_append(soup_server_message_get_response_headers(msg), "Location",
                                        page.location.c_str());
        soup_server_message_set_response(msg, page.type.c_str(), SOUP_MEMORY_COPY, page.body.data(), page.body.size());
    }

    std::map<std::string, Page> pages_;
    GMainContext* context_;
    GMainLoop* loop_;
    SoupServer* server_ = nullptr;
    unsigned port_ = 0;
    std::thread thread_;
};

// A picture of one colour in a given format ("png", "ico").
std::string picture(int width, int height, uint32_t rgba, const char* format = "png")
{
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), rgba);
    gchar* buffer = nullptr;
    gsize length = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, format, nullptr, nullptr)) << format;
    std::string out(buffer, length);
    g_free(buffer);
    return out;
}

Page png(int size, uint32_t rgba) { return {picture(size, size, rgba), "image/png"}; }

// "#rrggbb" of the centre pixel of a PNG.
std::string centreColour(const std::string& png)
{
    auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    if (!gdk_pixbuf_loader_close(loader.get(), nullptr))
        return "unreadable";
    GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader.get());
    const guchar* px = gdk_pixbuf_get_pixels(p) + (gdk_pixbuf_get_height(p) / 2) * gdk_pixbuf_get_rowstride(p)
        + (gdk_pixbuf_get_width(p) / 2) * gdk_pixbuf_get_n_channels(p);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", px[0], px[1], px[2]);
    return buf;
}

std::string headPage(const std::string& head) { return "<!doctype html><html><head>" + head + "</head><body></body>"; }

class SiteIdentity : public testing::Test {
protected:
    SiteIdentity() { ::unsetenv("QUILT_TEMPLATE"); }

    TestEnvironment env;

    ProgramResult tool(std::vector<std::string> args)
    {
        args.insert(args.begin(), QUILT_CREATE_EXE);
        return runProgram(args, std::chrono::seconds(60));
    }
    // Makes an app; its bundle path (the last line printed).
    std::string make(const std::vector<std::string>& args, ProgramResult* result = nullptr)
    {
        auto r = tool(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (result)
            *result = r;
        return r.outLines().empty() ? std::string() : r.outLines().back();
    }
    static KTJson config(const std::string& bundle)
    {
        return KTPlist::readFile(bundle + "/Contents/Resources/QuiltCreationToolSettings.plist").value_or(KTJson());
    }
    // The colour of the bundle's icon, as the launcher shows it.
    static std::string iconColour(const std::string& bundle)
    {
        auto icns = KTFileUtil::read(bundle + "/Contents/Resources/AppIcon.icns");
        auto png = icns ? KTIconMaker::largestPng(*icns) : std::nullopt;
        return png ? centreColour(*png) : "none";
    }
    std::string dataFile(const std::string& bundle, const std::string& name) const
    {
        return env.home() + "/.local/share/Quilt/" + KTBundle(bundle).uniqueIdentifier().value_or("?") + "/" + name;
    }
};

TEST_F(SiteIdentity, ManifestGivesNameIconColourStartPageAndScope)
{
    SiteServer site({
        {"/", {headPage(R"(<title>Page title</title><link rel="manifest" href="/app.webmanifest">
                           <link rel="icon" href="/small.png" sizes="16x16">)")}},
        {"/app.webmanifest",
         {R"({"name": "Demo Mail", "short_name": "Mail", "start_url": "/mail/inbox", "scope": "/mail/",
              "theme_color": "#123456", "icons": [{"src": "/192.png", "sizes": "192x192"},
              {"src": "/512.png", "sizes": "512x512"}, {"src": "/mask.png", "sizes": "1024x1024", "purpose": "maskable"}]})",
          "application/manifest+json"}},
        {"/512.png", png(512, 0xff0000ff)},
        {"/192.png", png(192, 0x0000ffff)},
        {"/mask.png", png(1024, 0x00ff00ff)},
        {"/small.png", png(16, 0x00ff00ff)},
    });
    ProgramResult r;
    const std::string bundle = make({"--url", site.url()}, &r);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(bundle, env.home() + "/.local/share/quilt/apps/Demo Mail.app");
    EXPECT_EQ(iconColour(bundle), "#ff0000");
    EXPECT_EQ(config(bundle)["URL"], site.url("/mail/inbox"));
    const std::string settings = KTFileUtil::read(dataFile(bundle, "settings.json")).value_or("");
    EXPECT_NE(settings.find(R"("windowColor":"0.070588 0.203922 0.337255 1.000000","autowindowColor":false)"),
              std::string::npos)
        << settings;
    KTWhiteListManager list(dataFile(bundle, "whitelist.json"));
    EXPECT_TRUE(list.isUrlAllow(site.url("/mail/other")));
    EXPECT_FALSE(list.isUrlAllow(site.url("/admin/")));

    // The same, asked without making anything: the tool's JSON, keys and all.
    auto probe = tool({"--probe", site.url()});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    auto json = json::parse(probe.out);
    ASSERT_TRUE(json) << probe.out;
    const std::string iconFile = (*json)["iconFile"].get<std::string>();
    (*json)["iconFile"] = "";
    EXPECT_EQ(*json, (KTJson {{"url", site.url()}, {"name", "Demo Mail"}, {"shortName", "Mail"}, {"iconFile", ""},
                              {"themeColor", "#123456"}, {"startUrl", site.url("/mail/inbox")},
                              {"scope", site.url("/mail/")}, {"warnings", KTJson::array()}}));
    EXPECT_EQ(iconFile.rfind(env.home() + "/.cache/quilt/probe/", 0), 0u) << iconFile;
    EXPECT_EQ(centreColour(KTFileUtil::read(iconFile).value_or("")), "#ff0000");

    // Flags win over the site, and --no-site-identity leaves it unread.
    const std::string mine = make({"--url", site.url(), "--name", "Mine", "--allow", "://127.0.0.1:"});
    EXPECT_EQ(mine, env.home() + "/.local/share/quilt/apps/Mine.app");
    EXPECT_TRUE(KTWhiteListManager(dataFile(mine, "whitelist.json")).isUrlAllow(site.url("/admin/")));
    EXPECT_EQ(iconColour(mine), "#ff0000");
    const std::string plain = make({"--url", site.url(), "--name", "Plain", "--no-site-identity"});
    EXPECT_NE(iconColour(plain), "#ff0000");
    EXPECT_EQ(config(plain)["URL"], site.url());
}

TEST_F(SiteIdentity, WithoutManifestTheTitleAndFaviconsServe)
{
    // An ICO favicon found at /favicon.ico, the page naming no icon.
    SiteServer ico({{"/", {headPage("<title>  Old &amp; Plain\n Site </title>")}},
                    {"/favicon.ico", {picture(48, 48, 0x00ff00ff, "ico"), "image/vnd.microsoft.icon"}}});
    const std::string a = make({"--url", ico.url()});
    EXPECT_EQ(a, env.home() + "/.local/share/quilt/apps/Old & Plain Site.app");
    EXPECT_EQ(iconColour(a), "#00ff00");

    // An SVG icon, drawn at the icon's size; the larger apple-touch-icon
    // loses to it.
    SiteServer svg({{"/", {headPage(R"(<title>Vector</title><link rel="apple-touch-icon" href="/touch.png">
                                       <link rel="icon" type="image/svg+xml" href="/logo.svg">)")}},
                    {"/logo.svg",
                     {R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#0000ff"/></svg>)",
                      "image/svg+xml"}},
                    {"/touch.png", png(180, 0xff0000ff)}});
    const std::string b = make({"--url", svg.url()});
    EXPECT_EQ(b, env.home() + "/.local/share/quilt/apps/Vector.app");
    EXPECT_EQ(iconColour(b), "#0000ff");
}

TEST_F(SiteIdentity, BrokenOrMissingPartsAreOneWarningNeverAFailure)
{
    // A broken icon gives way to the next; with none left, the generated one.
    SiteServer broken({{"/", {headPage(R"(<title>Broken</title><link rel="icon" sizes="512x512" href="/bad.png">
                                          <link rel="icon" sizes="64x64" href="/huge.png">)")}},
                       {"/bad.png", {"\x89PNG\r\n\x1a\n garbage", "image/png"}},
                       {"/huge.png", {picture(5000, 2, 0xff0000ff), "image/png"}}});
    ProgramResult r;
    const std::string bundle = make({"--url", broken.url()}, &r);
    EXPECT_EQ(bundle, env.home() + "/.local/share/quilt/apps/Broken.app");
    ASSERT_EQ(r.errLines().size(), 1u) << r.err;
    EXPECT_NE(r.err.find("warning: no usable icon (" + broken.url("/bad.png") + ": not a picture"), std::string::npos)
        << r.err;
    EXPECT_NE(iconColour(bundle), "#ff0000");

    // A manifest that is not JSON: the page's own title stays.
    SiteServer badManifest({{"/", {headPage(R"(<title>Kept</title><link rel=manifest href=/m.json>
                                               <link rel=icon href=/i.png>)")}},
                            {"/m.json", {"{\"name\": ", "application/json"}},
                            {"/i.png", png(64, 0x0000ffff)}});
    make({"--url", badManifest.url()}, &r);
    EXPECT_NE(r.err.find("warning: the web app manifest " + badManifest.url("/m.json") + " cannot be used"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(KTFileUtil::isDirectory(env.home() + "/.local/share/quilt/apps/Kept.app"));

    // Unreachable: the host as name, as before.
    std::string closed;
    {
        SiteServer gone({});
        closed = gone.url();
    }
    make({"--url", closed}, &r);
    EXPECT_NE(r.err.find("warning: cannot reach " + closed), std::string::npos) << r.err;
    EXPECT_TRUE(KTFileUtil::isDirectory(env.home() + "/.local/share/quilt/apps/127.0.0.1.app"));
    auto probe = tool({"--probe", closed});
    EXPECT_EQ(probe.exitCode, 0);
    auto json = json::parse(probe.out).value_or(KTJson());
    EXPECT_EQ(json["name"], "127.0.0.1");
    EXPECT_TRUE(json["iconFile"].is_null());
    EXPECT_EQ(json["warnings"].size(), 1u);
}

// The icon cache is pruned on every probe: too old, too many, too large go,
// the icon just fetched stays; a link in the folder's place is left alone.
TEST_F(SiteIdentity, ProbeCacheIsPrunedAndKeepsTheFreshIcon)
{
    SiteServer site({{"/", {headPage(R"(<title>Cached</title><link rel="icon" href="/i.png">)")}},
                     {"/i.png", png(32, 0xff0000ffu)}});
    const std::string cache = env.home() + "/.cache/quilt/probe";
    const time_t now = ::time(nullptr);
    auto put = [&](const std::string& name, time_t mtime, off_t size = 4) {
        env.writeFile(cache + "/" + name, "data");
        ASSERT_EQ(::truncate((cache + "/" + name).c_str(), size), 0); // sparse: no real disk used
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (cache + "/" + name).c_str(), times, 0), 0);
    };
    put("stale.png", now - 2 * 24 * 3600);
    // Dated after the icon about to be fetched (a clock set back), so only
    // being spared keeps it.
    for (int i = 0; i < 60; ++i)
        put("f" + std::to_string(100 + i) + ".png", now + 3600 + i);
    put("huge.png", now + 7200, 21 << 20);
    env.writeFile(cache + "/not-ours/file", "kept");

    auto probe = tool({"--probe", site.url()});
    const std::string icon = json::parse(probe.out).value_or(KTJson())["iconFile"].get<std::string>();
    ASSERT_TRUE(KTFileUtil::exists(icon)) << probe.out;
    auto left = folderEntries(cache);
    std::vector<std::string> expected = {KTFileUtil::lastComponent(icon)};
    for (int i = 11; i < 60; ++i) // the newest 49 besides the icon
        expected.push_back("f" + std::to_string(100 + i) + ".png");
    expected.push_back("not-ours");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    // A link in its place: no icon kept there, nothing pruned, one warning.
    const std::string elsewhere = env.root() + "/elsewhere";
    env.writeFile(elsewhere + "/old.png", "old");
    const timespec old[2] = {{now - 9 * 24 * 3600, 0}, {now - 9 * 24 * 3600, 0}};
    ::utimensat(AT_FDCWD, (elsewhere + "/old.png").c_str(), old, 0);
    ASSERT_TRUE(KTFileUtil::removeTree(cache));
    ASSERT_EQ(::symlink(elsewhere.c_str(), cache.c_str()), 0);
    probe = tool({"--probe", site.url()});
    auto json = json::parse(probe.out).value_or(KTJson());
    EXPECT_TRUE(json["iconFile"].is_null()) << probe.out;
    EXPECT_EQ(json["warnings"], (KTJson {"cannot keep the site's icon in " + cache + ": it is a symbolic link, so it is left alone"}));
    EXPECT_EQ(folderEntries(elsewhere), std::vector<std::string>{"old.png"});
}

TEST_F(SiteIdentity, HostileSitesCannotHoldOrRedirectTheTool)
{
    // A redirect away from http(s), one with a password, and a site that
    // never answers: each ends within the time limit, and no password is echoed.
    SiteServer site({{"/ftp", {"", "text/plain", 302, "ftp://127.0.0.1/"}},
                     {"/secret", {"", "text/plain", 302, "http://user:hunter2@127.0.0.1:1/"}},
                     {"/loop", {"", "text/plain", 302, "/loop"}},
                     {"/hang", {.hang = true}}});
    for (const char* path : {"/ftp", "/secret", "/loop", "/hang"}) {
        const auto start = std::chrono::steady_clock::now();
        auto probe = tool({"--probe", site.url(path)});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << path;
        EXPECT_EQ(probe.exitCode, 0) << path;
        auto json = json::parse(probe.out).value_or(KTJson());
        ASSERT_EQ(json["warnings"].size(), 1u) << path << probe.out;
        EXPECT_EQ(probe.out.find("hunter2"), std::string::npos);
    }
    EXPECT_EQ(tool({"--probe", "ftp://example.org/"}).exitCode, 2);
    EXPECT_EQ(tool({"--probe", "https://example.org", "--name", "x"}).exitCode, 2);
}

} // namespace
} // namespace quilt::test
