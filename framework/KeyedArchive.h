#pragma once
// Keyed archives in the platform's format: a binary property list
// { "$archiver": "NSKeyedArchiver", "$version": 100000, "$top": { "root": UID },
//   "$objects": [ "$null", ... ] } whose objects refer to each other by UID;
// dictionaries keep "NS.keys"/"NS.objects", arrays "NS.objects", and objects
// of a class name it under "$class" ({ "$classname", "$classes" }).
//
// Values are QVariants: QVariantMap (NSDictionary, string keys), QVariantList
// (NSArray), QString, numbers (bool, integers, double), QByteArray (NSData),
// std::nullptr_t (NSNull) and std::shared_ptr<KXAttachmentCell> (the kit's
// attachment cells, archived by their own coding).
//
// Reading is defensive: only the classes above are accepted, and the input
// size, the nesting depth and the number of objects are limited; references
// out of range, cycles and values of the wrong kind refuse the whole archive.
//
// NSKeyedArchiver (framework/NSKeyedArchiver.h) writes them and
// NSKeyedUnarchiver (framework/NSKeyedUnarchiver.h) reads them; this header
// holds what both share.
#include <QMetaType>
#include <memory>

class KXAttachmentCell;
Q_DECLARE_METATYPE(std::shared_ptr<KXAttachmentCell>)
