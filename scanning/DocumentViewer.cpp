/*
 * Keeps one viewer factory in a function-local static, which is constructed on first use, whatever
 * the start-up order.
 */
#include "scanning/DocumentViewer.h"

namespace
{
DocumentViewerFactory& Factory()
{
    static DocumentViewerFactory factory;
    return factory;
}
} // namespace

void SetDocumentViewerFactory(DocumentViewerFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<CDocumentViewer> MakeDocumentViewer()
{
    return Factory() ? Factory()() : nullptr;
}
