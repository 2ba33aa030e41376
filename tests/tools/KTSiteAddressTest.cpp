#include "KTAppDataWriter.h"
#include "KTSiteAddress.h"
#include "TestEnvironment.h"
#include "core/web/KTWhiteListManager.h"

#include <gtest/gtest.h>

#include <tuple>

using quilt::KTAppDataWriter;
using quilt::KTSiteAddress;
using quilt::KTWhiteListManager;

struct AddressCase {
    const char* input;
    const char* url;
    const char* host;
    int port;
    const char* domain;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.input; }

class QuiltCreateSiteAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(QuiltCreateSiteAddress, NormalisesAsWebViewsReportIt)
{
    const auto& c = GetParam();
    std::string error;
    auto site = KTSiteAddress::parse(c.input, &error);
    ASSERT_TRUE(site) << error;
    EXPECT_EQ(std::make_tuple(site->url(), site->host(), site->port(), site->registrableDomain()),
              std::make_tuple(std::string(c.url), std::string(c.host), c.port, std::string(c.domain)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuiltCreateSiteAddress,
    testing::Values(AddressCase{"https://example.org", "https://example.org/", "example.org", -1, "example.org"},
                    AddressCase{"HTTPS://WWW.Example.ORG:443/Path?q=A#F", "https://www.example.org/Path?q=A#F",
                                "www.example.org", -1, "example.org"},
                    AddressCase{"http://mail.example.co.uk:8080", "http://mail.example.co.uk:8080/",
                                "mail.example.co.uk", 8080, "example.co.uk"},
                    AddressCase{"https://foo.github.io/x", "https://foo.github.io/x", "foo.github.io", -1,
                                "foo.github.io"},
                    AddressCase{"https://b\xc3\xbc"
                                "cher.de",
                                "https://xn--bcher-kva.de/", "xn--bcher-kva.de", -1, "xn--bcher-kva.de"},
                    AddressCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080/", "127.0.0.1", 8080, "127.0.0.1"},
                    AddressCase{"http://[::1]:99/a", "http://[::1]:99/a", "::1", 99, "::1"},
                    AddressCase{"http://localhost", "http://localhost/", "localhost", -1, "localhost"}));

TEST(QuiltCreateSiteAddress, RefusesWhatIsNotAWebAddress)
{
    for (const char* bad : {"", "example.org", "ftp://example.org", "file:///etc/passwd", "https://", "https:///x",
                            "javascript:alert(1)", "https://exa mple.org", "https://a..b/", "https://.a.b/",
                            "http://a\tb/"}) {
        std::string error;
        EXPECT_FALSE(KTSiteAddress::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // Credentials would end up in world-readable files; the refusal says why
    // without repeating the password.
    for (const char* withLogin : {"https://user:s3cret@example.org/", "https://s3cret@example.org"}) {
        std::string error;
        EXPECT_FALSE(KTSiteAddress::parse(withLogin, &error)) << withLogin;
        EXPECT_NE(error.find("user name or password"), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    }
}

struct AllowCase {
    const char* site;
    const char* candidate;
    bool allowed;
};

void PrintTo(const AllowCase& c, std::ostream* os) { *os << c.site << " -> " << c.candidate; }

class QuiltCreateDefaultAllowList : public testing::TestWithParam<AllowCase> {
protected:
    quilt::test::TestEnvironment env;
};

// Written by the tool's writer and read back by the app's own store, so the
// patterns are judged by the matching the app really does.
TEST_P(QuiltCreateDefaultAllowList, KeepsTheSiteAndItsSubdomainsOnly)
{
    const auto& c = GetParam();
    auto site = KTSiteAddress::parse(c.site);
    ASSERT_TRUE(site);
    KTAppDataWriter::AllowList list;
    list.patterns = site->defaultAllowPatterns();
    KTAppDataWriter(env.root() + "/data").write(quilt::KTJson::object(), list, nullptr);
    KTWhiteListManager store(env.root() + "/data/whitelist.json");
    EXPECT_EQ(store.isUrlAllow(c.candidate), c.allowed) << c.site << " -> " << c.candidate;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuiltCreateDefaultAllowList,
    testing::Values(AllowCase{"https://www.example.org", "https://www.example.org/", true},
                    AllowCase{"https://www.example.org", "https://example.org/", true},
                    AllowCase{"https://www.example.org", "https://mail.example.org/inbox?x=1", true},
                    AllowCase{"https://www.example.org", "http://a.b.example.org/", true},
                    AllowCase{"https://www.example.org", "https://example.org.evil.com/", false},
                    AllowCase{"https://www.example.org", "https://evilexample.org/", false},
                    AllowCase{"https://www.example.org", "https://example.com/", false},
                    AllowCase{"https://www.example.org", "https://www.example.org:x@evil.test/", false},
                    AllowCase{"https://mail.example.co.uk", "https://www.example.co.uk/", true},
                    AllowCase{"https://mail.example.co.uk", "https://other.co.uk/", false},
                    AllowCase{"https://foo.github.io", "https://foo.github.io/page", true},
                    AllowCase{"https://foo.github.io", "https://bar.github.io/", false},
                    AllowCase{"http://127.0.0.1:8080/app", "http://127.0.0.1:8080/other", true},
                    AllowCase{"http://127.0.0.1:8080/app", "http://127.0.0.1:9090/", false},
                    AllowCase{"http://127.0.0.1:8080/app", "http://127.0.0.10:8080/", false},
                    AllowCase{"https://example.org:8443", "https://www.example.org:8443/", true},
                    AllowCase{"https://example.org:8443", "https://example.org/", false}));
