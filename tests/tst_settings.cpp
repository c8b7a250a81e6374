// The settings file, the start options over it, and fetching through a proxy.
#include "Fixture.h"
#include "fetch/ProxyUrl.h"
#include "session/StartOptions.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// A forward HTTP proxy that sends requests for sim.test to the simulator. Qt asks no proxy for a
// loopback address, so only a name the proxy alone resolves proves a request went through it.
class TestProxy final : public QTcpServer {
public:
    TestProxy(quint16 simPort, const QByteArray &credentials)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [=, this] {
            while (QTcpSocket *client = nextPendingConnection())
                serve(client, simPort, credentials);
        });
    }
    QList<QByteArray> heads; // each request's line and headers, as received

private:
    void serve(QTcpSocket *client, quint16 simPort, const QByteArray &credentials)
    {
        auto *upstream = new QTcpSocket(client);
        connect(upstream, &QTcpSocket::readyRead, client,
                [=] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::errorOccurred, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::readyRead, client, [=, this, head = QByteArray()]() mutable {
            head += client->readAll();
            const qsizetype lineEnd = head.indexOf("\r\n");
            if (!head.endsWith("\r\n\r\n") ||
                upstream->state() != QAbstractSocket::UnconnectedState)
                return;
            heads << head;
            const QList<QByteArray> line = head.left(lineEnd).split(' ');
            const QUrl target = QUrl::fromEncoded(line.value(1));
            if (!credentials.isEmpty() &&
                !head.contains("Proxy-Authorization: Basic " + credentials.toBase64())) {
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
                              "Basic realm=\"t\"\r\nContent-Length: 0\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            upstream->connectToHost(QHostAddress::LocalHost,
                                    target.host() == u"sim.test" ? simPort : 1);
            upstream->write(line[0] + ' ' +
                            target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' +
                            line.value(2) + head.mid(lineEnd));
        });
    }
};

// The settings that differ from the defaults, in one line a row can spell out.
QString changes(const Settings &s)
{
    const auto all = [](const Settings &s) {
        QStringList out;
        for (const QString &name : Endpoints::names())
            out << name + u'=' + s.endpoints.host(name);
        for (int site = 0; site < Probes::kSiteCount; ++site)
            out << QStringLiteral("pacing%1=%2").arg(site).arg(s.pacingGiven[site].value_or(-1));
        const PageFetcher::Limits l = s.fetchLimits();
        const Backoff &b = s.backoff;
        out << QString::asprintf("backoff=%d/%d/%d", b.tries, b.firstSeconds, b.maxSeconds)
            << QString::asprintf("limits=%d/%d/%lld/%d", l.transferTimeoutMs, l.totalDeadlineMs,
                                 qlonglong(l.maxBodyBytes), l.maxRedirects)
            << QStringLiteral("proxy=") + (s.proxy ? proxyDisplayUrl(*s.proxy) : QString())
            << QStringLiteral("ua=") + s.userAgent;
        return out;
    };
    QStringList out = all(s);
    const QStringList defaults = all(Settings());
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] == defaults[i])
            out.removeAt(i);
    }
    return out.join(u' ');
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &text)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

private Q_SLOTS:
    void readsSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("warnings");
        QTest::newRow("empty") << QByteArray() << ""
                               << "";
        QTest::newRow("good values")
            << QByteArray("[endpoints]\nbaidu = 127.0.0.1:8080\n[pacing]\ngoogle = 0\n"
                          "[backoff]\ntries = 5\nfirst_s = 10\nmax_s = 20\n"
                          "[proxy]\nurl = socks5://u:pw@p.test:1080\n"
                          "[network]\nidle_timeout_s = 5\ntotal_timeout_s = 60\nmax_body_mib = 2\n"
                          "user_agent = Mozilla/5.0 (X11, Linux)\n")
            << "baidu=127.0.0.1:8080 pacing1=0 backoff=5/10/20 limits=5000/60000/2097152/5 "
               "proxy=socks5://u@p.test:1080 ua=Mozilla/5.0 (X11, Linux)"
            << "";
        QTest::newRow("not a number") << QByteArray("[pacing]\nbaidu = abc\n") << ""
                                      << "设置 [pacing] baidu 的值 \"abc\" 无效，已使用默认值 1500";
        QTest::newRow("out of range")
            << QByteArray("[pacing]\nyahoo = 600001\nregistrar = 1.5\n[backoff]\ntries = 0\n"
                          "[network]\nmax_body_mib = -1\n")
            << ""
            << "设置 [pacing] yahoo 的值 \"600001\" 无效，已使用默认值 1000\n"
               "设置 [pacing] registrar 的值 \"1.5\" 无效，已使用默认值 500\n"
               "设置 [backoff] tries 的值 \"0\" 无效，已使用默认值 3\n"
               "设置 [network] max_body_mib 的值 \"-1\" 无效，已使用默认值 16";
        QTest::newRow("bad host keeps its default")
            << QByteArray("[endpoints]\nbaidu = a.test\ngoogle = a b\n") << "baidu=a.test"
            << "设置 [endpoints] google 的值 \"a b\" 无效，已使用默认值 www.google.com.hk";
        QTest::newRow("unknown names")
            << QByteArray("top = 1\n[endpoints]\nbing = b.test\n[pacng]\nbaidu = 1\n") << ""
            << "设置 [pacng] 不是已知的分组，已忽略\n设置 top 不在任何分组中，已忽略\n"
               "设置 [endpoints] bing 不是已知的键，已忽略";
        QTest::newRow("max below first")
            << QByteArray("[backoff]\nfirst_s = 900\n") << "backoff=3/900/900"
            << "设置 [backoff] max_s 的值 600 小于 first_s 的值 900，已使用 900";
        QTest::newRow("bad proxy, password hidden")
            << QByteArray("[proxy]\nurl = http://u:secret@p.test\n") << ""
            << "设置 [proxy] url 的值 \"http://u@p.test\" 无效，已使用默认值（系统代理设置）";
        QTest::newRow("user agent not ASCII")
            << QByteArray("[network]\nuser_agent = 浏览器\n") << ""
            << "设置 [network] user_agent 的值 \"浏览器\" 无效，已使用默认值（空）";
    }
    void readsSettingsFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, changed);
        QFETCH(QString, warnings);
        const Settings settings = Settings::load(write(QStringLiteral("varnel.conf"), ini));
        QCOMPARE(settings.warnings.join(u'\n'), warnings);
        QCOMPARE(changes(settings), changed);
    }

    void loopbackSitesStartUnpaced_data()
    {
        QTest::addColumn<int>("site"); // Probes::Site
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("pacingMs");
        QTest::newRow("public") << int(Probes::Site::Baidu) << "baidu"
                                << "www.baidu.com" << 1500;
        QTest::newRow("127/8") << int(Probes::Site::Google) << "google"
                               << "127.9.9.9" << 0;
        QTest::newRow("::1") << int(Probes::Site::Baidu) << "baidu"
                             << "[::1]:80" << 0;
        QTest::newRow("localhost") << int(Probes::Site::Registrar) << "registrar"
                                   << "LocalHost:80" << 0;
        QTest::newRow("near miss") << int(Probes::Site::PageRank) << "pagerank"
                                   << "128.0.0.1" << 1000;
        QTest::newRow("other site's") << int(Probes::Site::Google) << "baidu"
                                      << "127.0.0.1" << 3000;
        QTest::newRow("file wins") << int(Probes::Site::Yahoo) << "yahoo"
                                   << "127.0.0.1" << 200;
    }
    void loopbackSitesStartUnpaced()
    {
        QFETCH(int, site);
        QFETCH(QString, endpoint);
        QFETCH(QString, host);
        QFETCH(int, pacingMs);
        Endpoints endpoints = Endpoints::publicHosts();
        QVERIFY(endpoints.setHost(endpoint, host));
        const Settings settings =
            Settings::load(write(QStringLiteral("pacing.conf"), "[pacing]\nyahoo = 200\n"));
        QCOMPARE(settings.pacingMs(Probes::Site(site), endpoints), pacingMs);
    }

    void optionsOverSettings_data()
    {
        QTest::addColumn<QByteArray>("endpointsFile"); // empty: no --endpoints
        QTest::addColumn<QString>("proxyArgument");    // empty: no --proxy
        QTest::addColumn<QString>("outcome");
        QTest::newRow("settings alone") << QByteArray() << ""
                                        << "a.test b.test y.test http://s.test:1";
        QTest::newRow("options win") << QByteArray("baidu = c.test\n") << "socks5://p.test:1080"
                                     << "c.test b.test y.test socks5://p.test:1080";
        QTest::newRow("bad endpoints file") << QByteArray("baidu = a b\n") << ""
                                            << "endpoints.txt: line 1";
        QTest::newRow("bad --proxy") << QByteArray() << "ftp://u:secret@p.test:21"
                                     << "--proxy \"ftp://u@p.test:21\"";
    }
    void optionsOverSettings()
    {
        QFETCH(QByteArray, endpointsFile);
        QFETCH(QString, proxyArgument);
        QFETCH(QString, outcome);
        const QString ini = write(QStringLiteral("options.conf"),
                                  "[endpoints]\nbaidu = a.test\ngoogle = b.test\nyahoo = y.test\n"
                                  "[proxy]\nurl = http://s.test:1\n");
        QStringList arguments{QStringLiteral("varnel")};
        if (!endpointsFile.isEmpty())
            arguments << QStringLiteral("--endpoints")
                      << write(QStringLiteral("endpoints.txt"), endpointsFile);
        if (!proxyArgument.isEmpty())
            arguments << QStringLiteral("--proxy") << proxyArgument;
        QCommandLineParser parser;
        StartOptions::addTo(parser);
        QVERIFY(parser.parse(arguments));
        QString error;
        const std::optional<StartOptions> options = StartOptions::read(parser, &error, ini);
        const QString seen =
            options ? QStringList{options->endpoints.baidu, options->endpoints.google,
                                  options->endpoints.yahoo, proxyDisplayUrl(*options->proxy)}
                          .join(u' ')
                    : error;
        QVERIFY2(seen.contains(outcome) && !seen.contains(u"secret"), qPrintable(seen));
    }

    void parsesProxyUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parsed"); // shown without, then the password; empty: refused
        QTest::newRow("http") << "http://p.test:3128"
                              << "http://p.test:3128";
        QTest::newRow("credentials") << "HTTP://u:p%40ss@p.test:3128/"
                                     << "http://u@p.test:3128 p@ss";
        QTest::newRow("socks5 v6") << "socks5://u@[::1]:1080"
                                   << "socks5://u@[::1]:1080";
        for (const char *bad : {"p.test:3128", "https://p.test:443", "http://u:pw@p.test",
                                "http://p.test:0", "http://p.test:1/x", "socks5://:1080", ""})
            QTest::newRow(bad) << bad << "";
    }
    void parsesProxyUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, parsed);
        QString error;
        const std::optional<QNetworkProxy> proxy = parseProxyUrl(url, &error);
        QCOMPARE(error.isEmpty(), proxy.has_value());
        QCOMPARE(proxy ? (proxyDisplayUrl(*proxy) + u' ' + proxy->password()).trimmed() : QString(),
                 parsed);
    }

    // Default limits: a proxy failure must end the fetch by itself, not by a deadline.
    void fetchesThroughProxy_data()
    {
        QTest::addColumn<QString>("proxyUrl"); // "env:" sets http_proxy; PORT listens, SHUT refuses
        QTest::addColumn<QByteArray>("credentials"); // what the proxy demands
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<bool>("page"); // else a failed fetch blamed on the proxy
        QTest::newRow("own agent")
            << "http://127.0.0.1:PORT" << QByteArray() << "Varnel-Test/1" << true;
        QTest::newRow("credentials")
            << "http://u:p%40ss@127.0.0.1:PORT" << QByteArray("u:p@ss") << "" << true;
        QTest::newRow("system http_proxy")
            << "env:http://127.0.0.1:PORT" << QByteArray() << "" << true;
        QTest::newRow("wrong credentials")
            << "http://u:no@127.0.0.1:PORT" << QByteArray("u:p") << "" << false;
        QTest::newRow("http refuses") << "http://127.0.0.1:SHUT" << QByteArray() << "" << false;
        QTest::newRow("socks5 refuses") << "socks5://127.0.0.1:SHUT" << QByteArray() << "" << false;
    }
    void fetchesThroughProxy()
    {
        QFETCH(QString, proxyUrl);
        QFETCH(QByteArray, credentials);
        QFETCH(QString, userAgent);
        QFETCH(bool, page);
        SimFixture f;
        f.fetcher.setLimits(PageFetcher::Limits());
        f.fetcher.setUserAgent(userAgent);
        TestProxy proxy(f.sim.hostPort().section(u':', 1).toUShort(), credentials);
        const QString url =
            QString(proxyUrl)
                .replace(QStringLiteral("PORT"), QString::number(proxy.serverPort()))
                .replace(QStringLiteral("SHUT"),
                         QString::number(TestProxy(0, {}).serverPort())); // closed again
        const QByteArray previous = qgetenv("http_proxy");
        const auto restore = qScopeGuard([&] {
            if (previous.isNull())
                qunsetenv("http_proxy");
            else
                qputenv("http_proxy", previous);
        });
        if (url.startsWith(u"env:"))
            qputenv("http_proxy", url.mid(4).toLatin1());
        else
            f.fetcher.setProxy(*parseProxyUrl(url, nullptr));

        const QString path = QStringLiteral("/varnel/shenji.txt");
        QElapsedTimer clock;
        clock.start();
        const FetchResult result =
            await(f.fetcher.fetch(QStringLiteral("http://sim.test") + path, Charset::Gb2312));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(result.error));
        QVERIFY2(result.proxyFailed == !page, qPrintable(result.error));
        QCOMPARE(result.status, page ? FetchResult::Status::Page : FetchResult::Status::Failed);
        if (!page)
            return;
        QCOMPARE(result.body, f.sim.pageFor(path));
        QVERIFY(proxy.heads.last().startsWith("GET http://sim.test" + path.toLatin1() +
                                              " HTTP/1.1\r\n"));
        QCOMPARE(proxy.heads.last().contains("\r\nUser-Agent: Varnel-Test/1\r\n"),
                 !userAgent.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
