#include "webclient/mynetworkaccessmanager.h"

#include <QNetworkReply>

MyNetworkAccessManager::MyNetworkAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkReply* MyNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                     QIODevice* outgoingData)
{
    // The tag needs no copy onto the reply: QNetworkReply::request() carries it.
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}
