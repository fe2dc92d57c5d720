-- System tables of the framework for SQLite. Flags are int columns compared with 1;
-- declared types are the ones the data service reports as field types. Name columns
-- compare without regard to case in every script (KV_NOCASE, which the data service
-- registers on each connection).

CREATE TABLE UserInfo (
    ID integer PRIMARY KEY,
    Login varchar(50) COLLATE KV_NOCASE NOT NULL,
    PasswordCRC int NULL,
    PasswordHash varchar(255) NULL,
    Enabled int NOT NULL DEFAULT 1,
    AuditEnabled int NOT NULL DEFAULT 1,
    LastPasswordChangeDateTime datetime NULL
);
CREATE UNIQUE INDEX IX_UserInfo_Login ON UserInfo (Login);

CREATE TABLE RoleInfo (
    ID integer PRIMARY KEY,
    Name varchar(50) COLLATE KV_NOCASE NOT NULL,
    Enabled int NOT NULL DEFAULT 1,
    PermissionsControl int NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IX_RoleInfo_Name ON RoleInfo (Name);

CREATE TABLE UserRoleLink (
    ID integer PRIMARY KEY,
    "User" int NOT NULL,
    Role int NOT NULL,
    Enabled int NOT NULL DEFAULT 1,
    CONSTRAINT FK_UserRoleLink_UserInfo FOREIGN KEY ("User") REFERENCES UserInfo (ID),
    CONSTRAINT FK_UserRoleLink_RoleInfo FOREIGN KEY (Role) REFERENCES RoleInfo (ID)
);

CREATE TABLE PermissionParameter (
    ID integer PRIMARY KEY,
    Value varchar(2000) NULL
);

CREATE TABLE Permission (
    ID integer PRIMARY KEY,
    Role int NOT NULL,
    Enabled int NOT NULL DEFAULT 1,
    TargetName varchar(255) COLLATE KV_NOCASE NOT NULL,
    TargetType int NOT NULL,
    AccessType int NOT NULL,
    Parameter int NULL,
    CONSTRAINT FK_Permission_RoleInfo FOREIGN KEY (Role) REFERENCES RoleInfo (ID),
    CONSTRAINT FK_Permission_PermissionParameter FOREIGN KEY (Parameter)
        REFERENCES PermissionParameter (ID)
);

CREATE TABLE Session (
    ID int NOT NULL,
    UserID int NOT NULL,
    LoginDateTime datetime NULL,
    LastAliveDateTime datetime NULL,
    LogoffDateTime datetime NULL,
    ComputerName varchar(50) NULL,
    CONSTRAINT PK_Session PRIMARY KEY (ID),
    CONSTRAINT FK_Session_UserInfo FOREIGN KEY (UserID) REFERENCES UserInfo (ID)
);

CREATE TABLE SystemEventType (
    ID integer PRIMARY KEY,
    Name varchar(50) COLLATE KV_NOCASE NOT NULL
);
CREATE UNIQUE INDEX IX_SystemEventType_Name ON SystemEventType (Name);

CREATE TABLE SystemEvent (
    ID integer PRIMARY KEY,
    EventType int NOT NULL,
    "Date" datetime NULL,
    "User" int NULL,
    Counter int NULL,
    Parameters text NULL,
    Updatetime datetime NULL,
    Version varchar(50) NULL,
    CONSTRAINT FK_SystemEvent_SystemEventType FOREIGN KEY (EventType)
        REFERENCES SystemEventType (ID),
    CONSTRAINT FK_SystemEvent_UserInfo FOREIGN KEY ("User") REFERENCES UserInfo (ID)
);

CREATE TABLE ObjectLock (
    ID integer PRIMARY KEY,
    ClassName varchar(255) COLLATE KV_NOCASE NOT NULL,
    ObjectID int NOT NULL,
    "DateTime" datetime NULL,
    UserID int NULL,
    Comments varchar(255) NULL,
    Type int NOT NULL,
    SessionID int NULL,
    CONSTRAINT FK_ObjectLock_UserInfo FOREIGN KEY (UserID) REFERENCES UserInfo (ID)
);
CREATE UNIQUE INDEX IX_ObjectLock ON ObjectLock (ClassName, ObjectID, Type);

CREATE TABLE VersionControl (
    ID integer PRIMARY KEY,
    ReleaseDate datetime NULL,
    Major int NOT NULL,
    Minor int NOT NULL,
    Revision int NOT NULL,
    Status varchar(50) NULL,
    UpgradeVersionDefinition varchar(255) NULL,
    UpgradeRequired int NOT NULL DEFAULT 0,
    Active int NOT NULL DEFAULT 0
);

CREATE TABLE SystemParameter (
    ID integer PRIMARY KEY,
    Name varchar(50) COLLATE KV_NOCASE NOT NULL,
    Value varchar(255) NULL
);
CREATE UNIQUE INDEX IX_SystemParameter_Name ON SystemParameter (Name);

CREATE TABLE EnumValues (
    ID int NOT NULL,
    EnumName varchar(50) COLLATE KV_NOCASE NOT NULL,
    Value varchar(255) NOT NULL,
    CONSTRAINT PK_EnumValues PRIMARY KEY (EnumName, ID)
);

CREATE TABLE UnstructedStorage (
    ID integer PRIMARY KEY,
    UserID int NULL,
    Name varchar(255) COLLATE KV_NOCASE NULL,
    Data text NULL,
    CONSTRAINT FK_UnstructedStorage_UserInfo FOREIGN KEY (UserID) REFERENCES UserInfo (ID)
);
-- One row per user and name: a component keeps one value under each of its names.
CREATE UNIQUE INDEX IX_UnstructedStorage_UserName ON UnstructedStorage (UserID, Name);
