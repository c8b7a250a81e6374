// The settings file, the start options over it, and fetching through a proxy.
#include "Fixture.h"
#include "fetch/ProxyUrl.h"
#include "session/StartOptions.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The settings, each as a row can spell it out; pacingN is site N's pause before each request.
QStringList summary(const Settings &s)
{
    QStringList out;
    for (const QString &name : Endpoints::names())
        out << name + u'=' + s.endpoints.host(name);
    for (int site = 0; site < Probes::kSiteCount; ++site)
        out << u"pacing%1=%2"_s.arg(site).arg(s.pacingMs(Probes::Site(site), s.endpoints));
    const PageFetcher::Limits l = s.fetchLimits();
    return out << QString::asprintf("backoff=%d/%d/%d", s.backoff.tries, s.backoff.firstSeconds,
                                    s.backoff.maxSeconds)
               << QString::asprintf("limits=%d/%d/%lld", l.transferTimeoutMs, l.totalDeadlineMs,
                                    qlonglong(l.maxBodyBytes))
               << u"proxy="_s + (s.proxy ? proxyDisplayUrl(*s.proxy) : QString())
               << u"ua="_s + s.userAgent << u"rdap=%1"_s.arg(s.registrationFromRdap);
}

QString write(const QString &name, const QByteArray &text)
{
    static QTemporaryDir dir;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsSettingsFile()
    {
        const auto check = [](const char *ini, const char *changed, const char *warnings = "") {
            const Settings settings = Settings::load(write(u"varnel.conf"_s, ini));
            QCOMPARE(settings.warnings.join(u'\n'), QString::fromUtf8(warnings));
            QStringList differ = summary(settings);
            differ.removeIf([](const QString &item) { return summary(Settings()).contains(item); });
            QCOMPARE(differ.join(u' '), QString::fromUtf8(changed));
        };
        check("[endpoints]\nbaidu = a.test:8080\n[pacing]\ngoogle = 0\n[backoff]\ntries = 5\n"
              "first_s = 10\nmax_s = 20\n[proxy]\nurl = socks5://u:pw@p.test:1080\n[sources]\n"
              "registration = rdap\n[network]\nidle_timeout_s = 5\ntotal_timeout_s = 60\n"
              "max_body_mib = 2\nuser_agent = Mozilla/5.0 (X11, Linux)\n",
              "baidu=a.test:8080 pacing1=0 backoff=5/10/20 limits=5000/60000/2097152 "
              "proxy=socks5://p.test:1080 ua=Mozilla/5.0 (X11, Linux) rdap=1");
        // A site on this machine needs no politeness unless the file asks (RDAP's registries
        // aside).
        check("[endpoints]\nbaidu = [::1]:80\ngoogle = 127.9.9.9\nyahoo = 127.0.0.1\n"
              "registrar = LocalHost:80\npagerank = 128.0.0.1\niana = 127.0.0.1\n[pacing]\n"
              "yahoo = 200\n",
              "baidu=[::1]:80 google=127.9.9.9 yahoo=127.0.0.1 registrar=LocalHost:80 "
              "pagerank=128.0.0.1 iana=127.0.0.1 pacing0=0 pacing1=0 pacing2=200 pacing3=0");
        check("top = 1\n[pacng]\nbaidu = 1\n[endpoints]\nbing = b.test\ngoogle = a b\n"
              "[pacing]\nbaidu = abc\nyahoo = 600001\n[backoff]\ntries = 0\nfirst_s = 900\n"
              "[proxy]\nurl = ftp://u:secret@p.test:21\n[network]\nuser_agent = 浏览器\n",
              "backoff=3/900/900",
              "设置 [pacng] 不是已知的分组，已忽略\n设置 top 不在任何分组中，已忽略\n"
              "设置 [endpoints] bing 不是已知的键，已忽略\n"
              "设置 [endpoints] google 的值 \"a b\" 无效，已使用默认值 www.google.com.hk\n"
              "设置 [pacing] baidu 的值 \"abc\" 无效，已使用默认值 1500\n"
              "设置 [pacing] yahoo 的值 \"600001\" 无效，已使用默认值 1000\n"
              "设置 [backoff] tries 的值 \"0\" 无效，已使用默认值 3\n"
              "设置 [backoff] max_s 的值 600 小于 first_s 的值 900，已使用 900\n"
              "设置 [proxy] url：代理设置无效（主机 p.test），已使用默认值（系统代理设置）\n"
              "设置 [network] user_agent 的值 \"浏览器\" 无效，已使用默认值（空）");
    }

    // --endpoints FILE (empty: no change) and --proxy URL over a settings file: what they give,
    // or the error; a proxy is shown by its host, then its password, which no error may hold.
    void optionsOverSettings()
    {
        const QString ini =
            write(u"options.conf"_s, "[endpoints]\nbaidu = a.test\ngoogle = b.test\n"
                                     "[proxy]\nurl = http://s.test:1\n");
        const std::tuple<QByteArray, const char *, const char *> cases[] = {
            {"baidu = c.test\n", nullptr, "c.test b.test http://s.test:1"},
            {"baidu = a b\n", nullptr, "endpoints.txt: line 1"},
            {{}, "HTTP://u:p%40ss@p.test:3128/", "a.test b.test http://p.test:3128 p@ss"},
            {{}, "https://u:secret@p.test:443", "--proxy: 代理设置无效（主机 p.test）: the scheme"},
            {{}, "http://u:secret@p.test", "--proxy: 代理设置无效: no port"},
            {{}, "socks5://:1080", "--proxy: 代理设置无效: no host"},
            {{}, "http://p.test:1/x", "--proxy: 代理设置无效（主机 p.test）: a proxy URL has no"},
            // Mistyped: only an address or a dotted host after the last '@' is ever named.
            {{}, "joe:secret@10.0.0.2:1080", "--proxy: 代理设置无效（主机 10.0.0.2）: the"},
            {{}, "http:/joe:secret@10.0.0.2:1080", "--proxy: 代理设置无效（主机 10.0.0.2）: no"},
            {{}, "http//joe:secret@10.0.0.2:1080", "--proxy: 代理设置无效（主机 10.0.0.2）: the"},
            {{}, "http://joe@corp:secret@10.0.0.2:1080", "代理设置无效（主机 10.0.0.2）: not"},
            {{}, "http://joe:secret", "--proxy: 代理设置无效: not a URL"},
            {{}, "joe.x:secret", "--proxy: 代理设置无效: the scheme"},
        };
        for (const auto &[endpoints, proxy, outcome] : cases) {
            QStringList arguments{u"varnel"_s, u"--endpoints"_s,
                                  write(u"endpoints.txt"_s, endpoints)};
            if (proxy)
                arguments << u"--proxy"_s << QString::fromLatin1(proxy);
            QCommandLineParser parser;
            StartOptions::addTo(parser);
            QVERIFY(parser.parse(arguments));
            QString error;
            const std::optional<StartOptions> o = StartOptions::read(parser, &error, ini);
            const QString seen = o ? QStringList{o->endpoints.baidu, o->endpoints.google,
                                                 proxyDisplayUrl(*o->proxy), o->proxy->password()}
                                         .join(u' ')
                                   : error;
            QVERIFY2(seen.contains(QString::fromUtf8(outcome)) && !seen.contains(u"secret") &&
                         !seen.contains(u"joe"),
                     qPrintable(seen));
        }
    }

    // The user's sources.json beside the settings: its recipes go to the run, its lists to the
    // session, and what does not read joins the settings' warnings, once for a file that is no
    // JSON although two tables read it.
    void userSourcesFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<bool>("overridden");
        QTest::newRow("entries")
            << QByteArray(R"({"probes": {"pr": {}, "google": {
            "endpoint": "google", "charset": "utf-8", "path": "/search?q={name}",
            "count_marker": "约有", "count_end": "项结果", "none_markers": [], "block_markers": []},
            "tlds": {"endpoint": "doh", "path": "/dns-query?name={name}&type=NS", "pacing_ms": 250},
            "archive": {"endpoint": "archive", "path": "/cdx?url={name}", "pacing_ms": 1.5}},
            "lists": {"uk": {"endpoint": "droplist_uk", "path": "/uk.txt", "format": "lines"},
                      "se": {"endpoint": "droplist_se", "path": "/x.json", "format": "xml"}}})")
            << QStringList{u"sources.json: probe \"archive\": \"pacing_ms\" is not a whole "
                           "number from 0 to 600000; the built-in recipe stays"_s,
                           u"sources.json: probe \"pr\": no metric with a recipe has "
                           "this name; it is left out"_s,
                           u"sources.json: list \"se\": \"format\" is \"xml\", "
                           "not one of lines, csv, json; the built-in row "
                           "stays"_s}
            << true;
        QTest::newRow("not JSON") << QByteArray("{probes")
                                  << QStringList{u"sources.json: not JSON: unterminated object at "
                                                 "byte 2; the built-in sources stay"_s}
                                  << false;
    }
    void userSourcesFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, warnings);
        QFETCH(bool, overridden);
        isolateUserFolders();
        QVERIFY(QDir().mkpath(QFileInfo(StartOptions::sourcesFilePath()).path()));
        QFile file(StartOptions::sourcesFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        QCommandLineParser parser;
        StartOptions::addTo(parser);
        QVERIFY(parser.parse({u"varnel"_s}));
        const std::optional<StartOptions> o =
            StartOptions::read(parser, nullptr, write(u"plain.conf"_s, {}));
        QVERIFY(o);
        QCOMPARE(o->settings.warnings, warnings);
        const auto origin = [](bool user) {
            return user ? ListSources::Origin::UserFile : ListSources::Origin::BuiltIn;
        };
        QCOMPARE(o->recipes.find(GoogleSite)->countMarker, overridden ? u"约有"_s : u"找到约 "_s);
        QCOMPARE(o->recipes.find(GoogleSite)->origin == Probes::Origin::UserFile, overridden);
        QCOMPARE(o->recipes.find(BaiduSite)->origin, Probes::Origin::BuiltIn);
        QCOMPARE(o->recipes.api(OtherSuffixes)->pacingMs, overridden ? 250 : 100);
        QCOMPARE(o->recipes.api(ArchiveFirstYear)->pacingMs, 1500);
        QCOMPARE(o->listSources.find(u"uk"_s)->path,
                 overridden ? u"/uk.txt"_s : u"/current/uk.csv.gz"_s);
        QCOMPARE(o->listSources.find(u"uk"_s)->origin, origin(overridden));
        QCOMPARE(o->listSources.find(u"se"_s)->origin, origin(false));
    }

    // With the default limits: a proxy failure must end the fetch by itself, not by a deadline.
    void fetchesThroughProxy()
    {
        SimFixture f;
        f.fetcher.setLimits(PageFetcher::Limits());
        f.fetcher.setUserAgent(u"Varnel-Test/1"_s);
        // A forward proxy that relays every request to the simulator: Qt asks no proxy for a
        // loopback address, so only a fetch of sim.test, a name nothing resolves, proves one.
        QByteArray received;
        QTcpServer proxy, closed;
        QVERIFY(proxy.listen(QHostAddress::LocalHost) && closed.listen(QHostAddress::LocalHost));
        const QString good = QString::number(proxy.serverPort());
        const QString shut = QString::number(closed.serverPort()); // refused once closed
        closed.close();
        connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            while (QTcpSocket *client = proxy.nextPendingConnection()) {
                auto *upstream = new QTcpSocket(client);
                upstream->connectToHost(QHostAddress::LocalHost,
                                        f.sim.hostPort().section(u':', 1).toUShort());
                connect(upstream, &QTcpSocket::readyRead, client,
                        [=] { client->write(upstream->readAll()); });
                connect(client, &QTcpSocket::readyRead, upstream, [&received, client, upstream] {
                    received += client->peek(client->bytesAvailable());
                    upstream->write(client->readAll());
                });
            }
        });
        for (const QString &url :
             {u"http://127.0.0.1:"_s + good, u"http://u:s3cret@127.0.0.1:"_s + shut,
              u"socks5://127.0.0.1:"_s + shut}) {
            f.fetcher.setProxy(parseProxyUrl(url, nullptr).value());
            const QDeadlineTimer limit(5000);
            const FetchResult result =
                await(f.fetcher.fetch(u"http://sim.test/varnel/shenji.txt"_s, Charset::Gb2312));
            const bool page = url.endsWith(good);
            QVERIFY2(!limit.hasExpired() && result.proxyFailed != page &&
                         !result.error.contains(u"u@") && !result.error.contains(u"s3cret"),
                     qPrintable(result.error));
            QCOMPARE(result.body, page ? f.sim.pageFor(u"/varnel/shenji.txt"_s) : QByteArray());
        }
        QVERIFY(received.contains("\r\nUser-Agent: Varnel-Test/1\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
