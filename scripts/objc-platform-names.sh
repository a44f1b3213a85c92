#!/usr/bin/env bash
# Writes src/core/export/ObjcPlatformNames.inc: the names the platform headers of the exported
# Objective-C give a meaning to, so the export keeps generated names clear of them.
#
#  - kObjcPlatformMacros: every object-like macro defined once Foundation is imported (with the
#    flags the generated code is built with here: GNUstep base on glibc), plus those of Apple's
#    SDK listed below. A member, parameter or class named like one of them is replaced by the
#    preprocessor. Function-like macros only expand before "(", which no generated name meets.
#  - kObjcPlatformIdentifiers: the global functions, variables, types, classes and enumeration
#    constants those headers declare (clang's syntax tree of the same import), plus Apple's
#    below. A Bean class named like one of them would redeclare it.
#
# Run it after the platform headers change (scripts/setup.sh installs them), then review the
# diff and commit the file.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/src/core/export/ObjcPlatformNames.inc"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo '#import <Foundation/Foundation.h>' > "$work/import.m"
flags="$(gnustep-config --objc-flags)"
# shellcheck disable=SC2086
gcc -x objective-c $flags -E -dM "$work/import.m" > "$work/macros.txt"
# clang reads the same headers for the declarations (gcc has no dump of them); GNUstep's
# exception flags are gcc's.
# shellcheck disable=SC2086
clang -x objective-c -fobjc-runtime=gnustep-2.0 ${flags//-fobjc-exceptions/} -fsyntax-only -Xclang -ast-dump \
  "$work/import.m" > "$work/ast.txt" 2>/dev/null || true

# Apple's SDK: object-like macros of TargetConditionals, Darwin's errno, limits and signal
# headers, Foundation, CoreFoundation and the Objective-C runtime that the lines above miss.
cat > "$work/apple-macros.txt" <<'EOF'
TARGET_OS_MAC TARGET_OS_OSX TARGET_OS_IPHONE TARGET_OS_IOS TARGET_OS_TV TARGET_OS_WATCH TARGET_OS_VISION
TARGET_OS_BRIDGE TARGET_OS_MACCATALYST TARGET_OS_UIKITFORMAC TARGET_OS_DRIVERKIT TARGET_OS_SIMULATOR
TARGET_IPHONE_SIMULATOR TARGET_OS_EMBEDDED TARGET_OS_NANO TARGET_OS_UNIX TARGET_OS_WIN32 TARGET_OS_WINDOWS
TARGET_OS_LINUX TARGET_CPU_ARM TARGET_CPU_ARM64 TARGET_CPU_X86 TARGET_CPU_X86_64 TARGET_CPU_PPC TARGET_CPU_PPC64
TARGET_CPU_68K TARGET_CPU_MIPS TARGET_CPU_SPARC TARGET_CPU_ALPHA TARGET_RT_LITTLE_ENDIAN TARGET_RT_BIG_ENDIAN
TARGET_RT_64_BIT TARGET_RT_MAC_CFM TARGET_RT_MAC_MACHO TARGET_ABI_USES_IOS_VALUES
EAUTH EBADARCH EBADEXEC EBADMACHO EBADRPC EDEVERR EFTYPE ENEEDAUTH ENOATTR ENOPOLICY ENOTCAPABLE EPROCLIM
EPROCUNAVAIL EPROGMISMATCH EPROGUNAVAIL EPWROFF EQFULL ERPCMISMATCH ESHLIBVERS ELAST
ARG_MAX CHILD_MAX GID_MAX UID_MAX IOV_MAX LINK_MAX MAX_CANON MAX_INPUT NAME_MAX NGROUPS_MAX OPEN_MAX PATH_MAX
PIPE_BUF SIZE_T_MAX QUAD_MAX QUAD_MIN UQUAD_MAX OFF_MAX OFF_MIN LONG_BIT WORD_BIT MAXPATHLEN MAXFLOAT HUGE
sv_onstack sv_handler sv_mask sv_flags sa_handler sa_sigaction st_atime st_mtime st_ctime st_birthtime
NS_ASSUME_NONNULL_BEGIN NS_ASSUME_NONNULL_END NS_DESIGNATED_INITIALIZER NS_REQUIRES_SUPER NS_UNAVAILABLE
NS_REFINED_FOR_SWIFT NS_RETURNS_RETAINED NS_RETURNS_NOT_RETAINED NS_RETURNS_INNER_POINTER NS_ROOT_CLASS
NS_REQUIRES_NIL_TERMINATION NS_NOESCAPE NS_INLINE NS_NONATOMIC_IOSONLY NS_BLOCKS_AVAILABLE NS_BUILD_32_LIKE_64
NS_VALID_UNTIL_END_OF_SCOPE NS_STRING_ENUM NS_EXTENSIBLE_STRING_ENUM NS_TYPED_ENUM NS_TYPED_EXTENSIBLE_ENUM
NS_SWIFT_SENDABLE NS_SWIFT_NONSENDABLE NS_SWIFT_UI_ACTOR NS_SWIFT_NONISOLATED NS_AUTOMATED_REFCOUNT_UNAVAILABLE
NS_AUTOMATED_REFCOUNT_WEAK_UNAVAILABLE NS_REPLACES_RECEIVER NS_RELEASES_ARGUMENT NS_NO_TAIL_CALL
NS_FORMAT_ARGUMENT NS_ENUM_AVAILABLE NS_OPTIONS NS_ENUM NS_CLOSED_ENUM NS_ERROR_ENUM NS_UNAVAILABLE
NS_EXTENSION_UNAVAILABLE_IOS NS_SWIFT_UNAVAILABLE_FROM_ASYNC NS_HEADER_AUDIT_BEGIN NS_HEADER_AUDIT_END
NSIntegerMax NSIntegerMin NSUIntegerMax NSINTEGER_DEFINED NSNotFound NSFoundationVersionNumber
FOUNDATION_EXPORT FOUNDATION_EXTERN FOUNDATION_IMPORT FOUNDATION_STATIC_INLINE FOUNDATION_EXTERN_INLINE
DEPRECATED_ATTRIBUTE UNAVAILABLE_ATTRIBUTE AVAILABLE_MAC_OS_X_VERSION_10_0_AND_LATER
OBJC_EXPORT OBJC_IMPORT OBJC_EXTERN OBJC_VISIBLE OBJC_ROOT_CLASS OBJC_ARC_UNAVAILABLE OBJC_BOOL_IS_BOOL
OBJC_BOOL_IS_CHAR OBJC_OLD_DISPATCH_PROTOTYPES OBJC_INLINE OBJC_ISA_AVAILABILITY OBJC_RETURNS_RETAINED
OBJC_DESIGNATED_INITIALIZER OBJC_NOESCAPE OBJC_NO_TAIL_CALL OBJC_API_VERSION OBJC2_UNAVAILABLE
CF_INLINE CF_EXPORT CF_EXTERN_C_BEGIN CF_EXTERN_C_END CF_IMPLICIT_BRIDGING_ENABLED CF_IMPLICIT_BRIDGING_DISABLED
CF_RETURNS_RETAINED CF_RETURNS_NOT_RETAINED CF_CONSUMED CF_ASSUME_NONNULL_BEGIN CF_ASSUME_NONNULL_END CF_NOESCAPE
CF_RELEASES_ARGUMENT CF_NO_TAIL_CALL CF_WARN_UNUSED_RESULT CF_REFINED_FOR_SWIFT CF_USE_OSBYTEORDER_H
kCFCoreFoundationVersionNumber DISPATCH_TIME_NOW DISPATCH_TIME_FOREVER DISPATCH_QUEUE_SERIAL
DISPATCH_QUEUE_CONCURRENT DISPATCH_QUEUE_PRIORITY_HIGH DISPATCH_QUEUE_PRIORITY_DEFAULT DISPATCH_QUEUE_PRIORITY_LOW
DISPATCH_QUEUE_PRIORITY_BACKGROUND DISPATCH_CURRENT_QUEUE_LABEL DISPATCH_TARGET_QUEUE_DEFAULT DISPATCH_API_VERSION
DISPATCH_APPLY_AUTO DISPATCH_BLOCK_BARRIER DISPATCH_QUEUE_SERIAL_INACTIVE DISPATCH_QUEUE_CONCURRENT_INACTIVE
TRUE FALSE YES NO nil Nil NULL
EOF

# Apple's SDK: types, constants and classes the lines above miss (MacTypes, CoreFoundation and
# the Foundation classes GNUstep lacks). A Bean class of one of these names would redeclare it.
cat > "$work/apple-identifiers.txt" <<'EOF'
Category Method Ivar objc_property_t objc_method objc_ivar objc_category Point Rect Handle Ptr Byte SignedByte BytePtr Boolean Fixed FixedPtr Fract FractPtr UnsignedFixed ShortFixed
Size Style StyleParameter StyleField Duration OSErr OSStatus OSType OSTypePtr ResType ResTypePtr FourCharCode
UniChar UniCharCount UniCharPtr UTF32Char UTF16Char UTF8Char Str255 Str63 Str32 Str31 Str27 Str15 Str32Field
StrFileName StringPtr StringHandle ConstStringPtr ConstStr255Param ConstStr63Param ConstStr32Param
ConstStr31Param ConstStr27Param ConstStr15Param ItemCount ByteCount ByteOffset OptionBits AbsoluteTime
NumVersion NumVersionVariant VersRec UInt8 SInt8 UInt16 SInt16 UInt32 SInt32 UInt64 SInt64 Float32 Float64
Float80 Float96 Float32Point wide UnsignedWide TimeValue TimeValue64 TimeScale TimeBase TimeRecord
CompTimeValue VHSelect ProcessSerialNumber FixedPoint FixedRect ProcPtr ProcHandle UniversalProcPtr
UniversalProcHandle LogicalAddress ConstLogicalAddress PhysicalAddress RegionCode LangCode ScriptCode
PBVersion PRefCon URefCon SRefCon noErr kNilOptions kVariableLengthArray kUnknownType normal bold italic
underline outline shadow condense extend
CGFloat CGPoint CGSize CGRect CGVector CGAffineTransform NSPoint NSSize NSRect NSEdgeInsets
CFTypeRef CFStringRef CFMutableStringRef CFArrayRef CFDictionaryRef CFDataRef CFNumberRef CFURLRef
CFAllocatorRef CFIndex CFRange CFTimeInterval CFAbsoluteTime CFOptionFlags CFHashCode CFTypeID
NSURLSession NSURLSessionTask NSURLSessionDataTask NSURLSessionUploadTask NSURLSessionDownloadTask
NSURLSessionStreamTask NSURLSessionWebSocketTask NSURLSessionConfiguration NSURLSessionTaskMetrics
NSURLSessionTaskTransactionMetrics NSProgress NSMeasurement NSMeasurementFormatter NSUnit NSDimension
NSUnitConverter NSUnitConverterLinear NSUnitLength NSUnitMass NSUnitDuration NSUnitTemperature NSUnitSpeed
NSUnitVolume NSUnitArea NSUnitAngle NSUnitEnergy NSUnitPower NSUnitPressure NSUnitFrequency
NSUnitInformationStorage NSDateComponentsFormatter NSDateIntervalFormatter NSDateInterval
NSISO8601DateFormatter NSPersonNameComponents NSPersonNameComponentsFormatter NSListFormatter
NSRelativeDateTimeFormatter NSByteCountFormatter NSEnergyFormatter NSLengthFormatter NSMassFormatter
NSItemProvider NSUserActivity NSExtensionContext NSExtensionItem NSFileCoordinator NSFileAccessIntent
NSFileVersion NSFileWrapper NSMetadataQuery NSMetadataItem NSUbiquitousKeyValueStore NSXPCConnection
NSXPCInterface NSXPCListener NSXPCListenerEndpoint NSXPCCoder NSBackgroundActivityScheduler
NSOrderedCollectionDifference NSOrderedCollectionChange NSMorphology NSInflectionRule NSPresentationIntent
NSTermOfAddress NSAttributedStringMarkdownParsingOptions NSURLQueryItem NSURLComponents NSUUID
NSProcessInfo NSThread NSOperation NSBlockOperation NSInvocationOperation NSOperationQueue NSCache
NSPurgeableData NSMapTable NSHashTable NSPointerArray NSPointerFunctions NSOrderedSet NSMutableOrderedSet
NSJSONSerialization NSRegularExpression NSDataDetector NSTextCheckingResult NSLinguisticTagger
NSStringDrawingContext NSUndoManager NSValueTransformer NSSecureUnarchiveFromDataTransformer
NSKeyedArchiver NSKeyedUnarchiver NSCoder NSNotificationQueue NSDistributedNotificationCenter
NSAppleEventDescriptor NSAppleEventManager NSAppleScript NSUserScriptTask NSUserNotification
NSUserNotificationCenter NSHTTPCookie NSHTTPCookieStorage NSURLCredential NSURLCredentialStorage
NSURLProtectionSpace NSURLAuthenticationChallenge NSURLCache NSCachedURLResponse NSURLProtocol
NSURLRequest NSMutableURLRequest NSURLResponse NSHTTPURLResponse NSURLConnection NSURLDownload NSNetService
NSNetServiceBrowser NSStream NSInputStream NSOutputStream NSPort NSMachPort NSMessagePort NSSocketPort
NSPortMessage NSRunLoop NSTimer NSDate NSCalendar NSDateComponents NSTimeZone NSLocale NSFormatter
NSDateFormatter NSNumberFormatter NSDecimalNumber NSDecimalNumberHandler NSScanner NSCharacterSet
NSMutableCharacterSet NSIndexSet NSMutableIndexSet NSIndexPath NSPredicate NSCompoundPredicate
NSComparisonPredicate NSExpression NSSortDescriptor NSError NSException NSAssertionHandler NSBundle
NSFileManager NSFileHandle NSPipe NSTask NSUserDefaults NSNotification NSNotificationCenter
NSValue NSNumber NSData NSMutableData NSString NSMutableString NSAttributedString NSMutableAttributedString
NSArray NSMutableArray NSDictionary NSMutableDictionary NSSet NSMutableSet NSCountedSet NSEnumerator
NSNull NSObject NSProxy NSURL NSHost NSLock NSRecursiveLock NSCondition NSConditionLock NSDistributedLock
NSInvocation NSMethodSignature NSAutoreleasePool NSClassDescription NSPropertyListSerialization
NSArchiver NSUnarchiver NSPortCoder NSConnection NSDistantObject NSProtocolChecker NSSpellServer
NSGarbageCollector NSPositionalSpecifier NSScriptCommand NSScriptObjectSpecifier NSXMLDocument NSXMLElement
NSXMLNode NSXMLDTD NSXMLDTDNode NSXMLParser NSInteger NSUInteger NSTimeInterval NSRange NSRangePointer
NSZone NSComparisonResult NSStringEncoding NSStringCompareOptions NSDecimal NSErrorDomain NSExceptionName
NSNotificationName NSRunLoopMode NSKeyValueChangeKey NSAttributedStringKey NSURLResourceKey
EOF

python3 - "$work" "$out" <<'EOF'
import re, sys
work, out = sys.argv[1], sys.argv[2]

macros = set()
for line in open(f"{work}/macros.txt"):
    m = re.match(r"#define ([A-Za-z_][A-Za-z0-9_]*)(?:\s|$)", line)
    if m:
        macros.add(m.group(1))
macros.update(open(f"{work}/apple-macros.txt").read().split())

identifiers = set()
kinds = ("FunctionDecl", "VarDecl", "TypedefDecl", "ObjCInterfaceDecl", "EnumConstantDecl")
for line in open(f"{work}/ast.txt", errors="replace"):
    m = re.match(r"^[| `]*[|`]-(\w+) ", line)
    if not m or m.group(1) not in kinds:
        continue
    # Top-level declarations only, and the constants of any enumeration.
    if m.group(1) != "EnumConstantDecl" and not line.startswith("|-") and not line.startswith("`-"):
        continue
    text = line.split("'")[0].split()
    if text and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", text[-1]):
        identifiers.add(text[-1])
identifiers.update(open(f"{work}/apple-identifiers.txt").read().split())
identifiers -= macros

def table(name, names):
    rows = []
    line = "   "
    for n in sorted(names):
        item = f' "{n}",'
        if len(line) + len(item) > 118:
            rows.append(line)
            line = "   "
        line += item
    rows.append(line)
    return f"constexpr std::string_view {name}[] = {{\n" + "\n".join(rows) + "\n};\n"

with open(out, "w") as f:
    f.write("// Generated by scripts/objc-platform-names.sh; do not edit. Sorted, for binary search.\n")
    f.write("// clang-format off\n")
    f.write(table("kObjcPlatformMacros", macros))
    f.write("\n")
    f.write(table("kObjcPlatformIdentifiers", identifiers))
    f.write("// clang-format on\n")
print(f"wrote {out}: {len(macros)} macros, {len(identifiers)} identifiers")
EOF
