-- Seed rows of the system tables, the same for every engine: names are quoted, dates come
-- from getdate(), keys that the database generates are looked up by name.

INSERT INTO "SystemParameter" ("Name", "Value") VALUES
    ('LogoutTime', '30'),
    ('CRCRequired', 'False'),
    ('OnlyOneSessionPerUser', 'False'),
    ('MinPasswordLength', '8'),
    ('PasswordExp', '90');

INSERT INTO "SystemEventType" ("Name") VALUES
    ('Login'),
    ('LoginAfterTimeout'),
    ('LoginFailed'),
    ('Logoff'),
    ('SystemCriticalError'),
    ('UserCriticalError'),
    ('Message'),
    ('ViewList'),
    ('AddObject'),
    ('EditObject'),
    ('DeleteObject'),
    ('ReadObject'),
    ('ChangePassword'),
    ('ViewReport'),
    ('PrintForm'),
    ('PrintList'),
    ('ExportList'),
    ('LockObject'),
    ('UnlockObject'),
    ('SessionExpired'),
    ('ApplicationEvent'),
    ('SetPassword');

INSERT INTO "EnumValues" ("EnumName", "ID", "Value") VALUES
    ('Boolean', 0, 'No'),
    ('Boolean', 1, 'Yes'),
    ('PermissionTargetType', 1, 'Class'),
    ('PermissionTargetType', 2, 'Class view'),
    ('PermissionTargetType', 3, 'Report'),
    ('AccessType', 1, 'Special actions'),
    ('AccessType', 2, 'Edit'),
    ('AccessType', 3, 'Add'),
    ('AccessType', 4, 'Extended access'),
    ('AccessType', 5, 'Delete'),
    ('AccessType', 6, 'View'),
    ('LockType', 1, 'Object'),
    ('LockType', 2, 'User'),
    ('ErrorSignificance', 0, 'System critical'),
    ('ErrorSignificance', 1, 'User critical'),
    ('ErrorSignificance', 2, 'Message'),
    ('UserAuthentication', 0, 'Free login'),
    ('UserAuthentication', 1, 'Free login by key'),
    ('UserAuthentication', 2, 'Windows login');

-- The event log's captions of the event types, one per type by its ID; the program
-- replaces each by its string in the application's language at the start.
INSERT INTO "EnumValues" ("EnumName", "ID", "Value")
SELECT 'SystemEventType', "ID", "Name" FROM "SystemEventType";

-- The version of the program that creates the database (the build writes the project's
-- version number in).
INSERT INTO "VersionControl"
    ("ReleaseDate", "Major", "Minor", "Revision", "Status", "UpgradeRequired", "Active")
VALUES (getdate(), @PROJECT_VERSION_MAJOR@, @PROJECT_VERSION_MINOR@, @PROJECT_VERSION_PATCH@,
        'Release', 0, 1);

INSERT INTO "RoleInfo" ("Name", "Enabled", "PermissionsControl")
VALUES ('Administrators', 1, 1);

-- An empty PasswordHash means "no password yet": the first login sets one.
INSERT INTO "UserInfo"
    ("Login", "PasswordHash", "Enabled", "AuditEnabled", "LastPasswordChangeDateTime")
VALUES ('Administrator', '', 1, 1, getdate());

INSERT INTO "UserRoleLink" ("User", "Role", "Enabled")
SELECT u."ID", r."ID", 1
FROM "UserInfo" u, "RoleInfo" r
WHERE u."Login" = 'Administrator' AND r."Name" = 'Administrators';
