// The network manager of the request handler. Every reply keeps its request, and
// with it the request's type tag (reply->request()).
#pragma once

#include <QNetworkAccessManager>

class MyNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit MyNetworkAccessManager(QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
